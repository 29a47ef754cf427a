// scanStatusPage with the colour on and off, for a file and for a
// terminal. Both colour readings agree once the escapes are taken out; the
// terminal's reading is the file's with the server's controls as U+FFFD; the
// queue text is either empty or labelled.
#include <QString>

#include "console.h"
#include "status_page.h"
#include "support.h"

namespace {

QString withoutEscapes(QString text)
{
    for (const char *escape : {tavrin::kRed, tavrin::kGreen, tavrin::kReset})
        text.remove(QLatin1String(escape));
    return text;
}

tavrin::statusPage scanned(const QByteArray &page, bool colour,
                           tavrin::Destination destination = tavrin::Destination::FileOrPipe)
{
    return tavrin::scanStatusPage(page, colour, destination);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using tavrin::fuzz::require;
    const QByteArray page = tavrin::fuzz::bytes(data, size);
    const tavrin::statusPage coloured = scanned(page, true);
    const tavrin::statusPage plain = scanned(page, false);
    require(coloured.hasMarker == page.contains("DUZODIvudud") && plain.hasMarker == coloured.hasMarker,
            "the marker test finds the exact marker anywhere");
    if (!coloured.hasMarker)
        return 0;
    require(withoutEscapes(coloured.modemLines) == withoutEscapes(plain.modemLines),
            "the colour flag adds escapes and nothing else");
    require(coloured.queueText == plain.queueText, "the queue text has no colour");
    const tavrin::statusPage plainTerminal = scanned(page, false, tavrin::Destination::Terminal);
    const tavrin::statusPage colouredTerminal = scanned(page, true, tavrin::Destination::Terminal);
    using tavrin::fuzz::shownReference;
    require(plainTerminal.modemLines == shownReference(plain.modemLines, true) &&
                plainTerminal.queueText == shownReference(plain.queueText, true),
            "a terminal gets what a file gets, the server's controls as U+FFFD");
    require(withoutEscapes(colouredTerminal.modemLines) == plainTerminal.modemLines,
            "on a terminal too the colour flag adds escapes and nothing else");
    require(plain.queueText.isEmpty() || plain.queueText.startsWith(QString::fromUtf8("队列：")),
            "a queue figure comes with its label");
    require(page.size() >= 21 || plain.queueText.isEmpty(), "a page under 21 bytes has no queue");
    require(page.size() >= 11 || plain.modemLines.isEmpty(), "a page under 11 bytes has no modems");
    return 0;
}
