#pragma once

#include <QByteArray>
#include <QList>

#include "terminal_text.h"

namespace tavrin {

// The /24 prefix ("192.168.1.") of every plain IPv4 text other than
// "127.0.0.1", in the order given; equal prefixes are kept.
QList<QByteArray> addressPrefixes(const QList<QByteArray> &addressTexts);

// addressPrefixes over the addresses of every local interface.
QList<QByteArray> newipscan();

// Walks hosts 1 to 254 of every local prefix on the gateway port and reports
// each gateway server found: its states in colour or plain, its page's text
// shown as the debug channel's destination is to show server text. Needs the
// application object.
void ipscan(bool colour, Destination debugChannel);

}  // namespace tavrin
