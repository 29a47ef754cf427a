#pragma once

#include <QByteArray>
#include <optional>

namespace tavrin {

// Every byte an ASCII digit; the empty text passes.
bool isDigitsOnly(const QByteArray &value);

// Every byte an ASCII digit or a dot; the empty text passes.
bool isDigitsAndDots(const QByteArray &value);

// Digits and dots only, every part holding a digit and at most 255, at most
// three dots; a single final dot is neither counted nor a part of its own.
// The empty text passes.
bool isValidAddress(const QByteArray &value);

// The dotted quad, in decimal without leading zeros, that an address the
// check accepts stands for: every part read in decimal, and fewer than four
// parts expanded as inet_aton does (a.b -> a.0.0.b, a.b.c -> a.b.0.c,
// a -> 0.0.0.a). Empty for the empty text and for a value the check rejects.
QByteArray canonicalAddress(const QByteArray &value);

// The TCP port a port text names, read in decimal: none for an empty text,
// for 0, or for one above 65535 however many digits it has.
std::optional<quint16> portNumber(const QByteArray &portText);

}  // namespace tavrin
