// The reply bytes every scanner sees. The clean text is exactly what Qt's
// UTF-8 decoding and encoding make of the bytes before the first NUL; the
// marked text is no larger than the bytes, holds no NUL, and gives the clean
// text, its size and its positions; percent-decoding the marked text gives
// the characters that Qt's percent-decoding of the clean text gives.
#include <QString>

#include "body_text.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using tavrin::fuzz::require;
    const QByteArray raw = tavrin::fuzz::bytes(data, size);
    const int nul = raw.indexOf('\0');
    const QByteArray beforeNul = nul < 0 ? raw : raw.left(nul);
    const QByteArray clean = tavrin::bodyText(raw);
    require(clean == QString::fromUtf8(beforeNul).toUtf8(), "the clean text is Qt's round trip");

    const QByteArray marked = tavrin::markedText(raw);
    require(marked.size() <= beforeNul.size() && !marked.contains('\0'), "marking adds nothing");
    require(tavrin::cleanText(marked) == clean, "the marks stand for U+FFFD");
    require(tavrin::cleanSize(marked) == clean.size(), "the clean size is counted right");
    const qsizetype position = static_cast<qsizetype>(size % 23);
    const int at = tavrin::indexAtCleanPosition(marked, position);
    require(tavrin::cleanSize(marked.left(at)) >= position || at == marked.size(),
            "the index reaches the position");
    require(at == 0 || tavrin::cleanSize(marked.left(at - 1)) < position, "and is the first to");
    const int before = tavrin::indexBeforeCleanTail(marked, position);
    require(tavrin::cleanSize(marked.mid(before)) <= position, "no more than the tail follows");
    require(before == 0 || tavrin::cleanSize(marked.mid(before - 1)) > position, "from the first such index");

    QByteArray decoded;
    tavrin::appendPercentDecoded(decoded, marked);
    // After a first byte, so that no byte order mark is dropped.
    require(QString::fromUtf8("a" + decoded) ==
                QString::fromUtf8("a" + QByteArray::fromPercentEncoding(clean)),
            "percent-decoding gives Qt's characters");
    return 0;
}
