#pragma once

#include <QByteArray>

namespace tavrin {

// A byte that UTF-8 never uses. In marked text it stands for the U+FFFD that
// decoding puts in place of a byte that is not part of any character.
inline constexpr char kUndecodableMark = '\xFF';

// The byte order mark that UTF-8 decoding drops at the start of a text.
inline constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
inline constexpr int kByteOrderMarkSize = sizeof kByteOrderMark - 1;

// The reply bytes as text, without decoding them: cut at the first NUL, one
// leading byte order mark dropped (as decoding drops it), and every byte that
// is not part of a well-formed UTF-8 sequence replaced by kUndecodableMark, in
// place. Decoding marked text gives what decoding the bytes gives, and every
// other byte keeps its place, so the marked text is no larger than the bytes
// where the clean text could be three times their size.
QByteArray markedText(QByteArray raw);

// The marked text as a UTF-8 decoding and encoding of the bytes gives it:
// each mark as U+FFFD in UTF-8. The text itself where it holds no mark.
QByteArray cleanText(const QByteArray &marked);

// The size of cleanText(marked), without making it.
qsizetype cleanSize(const QByteArray &marked);

// Whether every byte is ASCII, which decodes to the character of its own code.
bool isAscii(const char *text, int size);

// Positions in the clean text, for scanners that count them there: the index
// of the first byte of marked whose clean position is at least `position`,
// and the index of the first byte after which no more than `tailBytes` clean
// bytes follow (the size of marked when there is none).
int indexAtCleanPosition(const QByteArray &marked, qsizetype position);
int indexBeforeCleanTail(const QByteArray &marked, qsizetype tailBytes);

// Appends what QByteArray::fromPercentEncoding gives of cleanText(marked) to
// out, except that a mark the decoding leaves whole stays a mark. Decoded as
// UTF-8 the two give the same characters.
void appendPercentDecoded(QByteArray &out, const QByteArray &marked);

// The reply bytes before the first NUL, passed through UTF-8 decoding and
// encoding, so that invalid sequences become U+FFFD and a leading byte order
// mark is dropped: cleanText(markedText(raw)).
QByteArray bodyText(QByteArray raw);

}  // namespace tavrin
