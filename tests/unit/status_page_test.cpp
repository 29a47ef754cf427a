/*
 * Tests scanStatusPage, which reads a status page only when it holds the exact marker. It then
 * returns modem lines, each a name plus a known state word replaced by its Chinese form and
 * coloured on request, and a queue figure found after the word Database. Pages are built from rows
 * in the server's markup or from raw fragments, and markerFirst and markerLast put content beyond
 * or at the fixed positions the scans skip. A pipe keeps control bytes in captured text, while a
 * terminal replaces them.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <string>

#include "console.h"
#include "status_page.h"

namespace tavrin {
namespace {

const QByteArray kMarker = "DUZODIvudud";
// Every line with a captured name starts with these 18 spaces. A line with a state but no name
// starts with a single space instead.
const std::string kIndent(18, ' ');

// The marker in front moves everything past the first positions that the
// scans skip; a ">" before "Database" counts for nothing.
QByteArray markerFirst(const QByteArray &bytes) { return "<p>" + kMarker + "</p>" + bytes; }

// The marker behind a "<" ends any copy before it and adds no ">".
QByteArray markerLast(const QByteArray &bytes) { return bytes + "<" + kMarker; }

QByteArray row(const QByteArray &name, const QByteArray &state)
{
    return "<tr><td>" + name + "</td><td style=\"text-align:center;\">" + state + "</td></tr>";
}

struct PageCase {
    const char *name;
    QByteArray page;
    bool colour;
    std::string modemLines;
    std::string queueText;
    Destination destination = Destination::FileOrPipe;
};

// Every case passed here carries the marker, so hasMarker must be true before the two texts are
// compared.
void expectPage(const PageCase &c)
{
    const statusPage result = scanStatusPage(c.page, c.colour, c.destination);
    EXPECT_TRUE(result.hasMarker) << c.name;
    EXPECT_EQ(result.modemLines.toStdString(), c.modemLines) << c.name;
    EXPECT_EQ(result.queueText.toStdString(), c.queueText) << c.name;
}

TEST(StatusPage, ModemRowsAndStates)
{
    // With colour on, Started turns green and Stopped red, while other states get only the reset
    // code after them. A line ends only after a state, so a name with no state runs into the next
    // name.
    const PageCase cases[] = {
        {"two rows, coloured", markerFirst(row("modem1", "Started") + row("newmodem2", "Stopped")), true,
         kIndent + "modem1 \033[32m已启动\033[0m\n" + kIndent + "newmodem2 \033[31m已停止\033[0m\n", ""},
        {"two rows, plain", markerFirst(row("modem1", "Started") + row("newmodem2", "Stopped")), false,
         kIndent + "modem1 已启动\n" + kIndent + "newmodem2 已停止\n", ""},
        {"starting and restarting carry no colour of their own",
         markerFirst(row("modem3", "Starting") + row("modem4", "Restarting")), true,
         kIndent + "modem3 正在启动中\033[0m\n" + kIndent + "modem4 重启中\033[0m\n", ""},
        {"other state words stay as they are", markerFirst(row("modem5", "Sleeping")), true,
         kIndent + "modem5 Sleeping\033[0m\n", ""},
        {"a state word inside a name is translated too", markerFirst(row("modemStopped", "Started")), false,
         kIndent + "modem已停止 已启动\n", ""},
        {"header row: a name that is no modem, a Status cell", markerFirst(row("Name", "Status")), true, "", ""},
        {"a first cell whose third byte is n", markerFirst(row("nonmodem", "Started")), false, " 已启动\n", ""},
        {"a name without a state runs into the next capture",
         markerFirst("<tr><td>modem1</td></tr>" + row("modem2", "Stopped")), false,
         kIndent + "modem1" + kIndent + "modem2 已停止\n", ""},
        {"a state without a name begins with one space",
         markerFirst("<td style=\"text-align:center;\">Stopped</td>"), true, " \033[31m已停止\033[0m\n", ""},
        {"any byte between ter; and >", markerFirst("<tr><td>modem1</td><td style=ter;x>Started</td>"),
         false, kIndent + "modem1 已启动\n", ""},
        {"no matching row", markerFirst("<table><tr><th>modem1</th></tr></table>"), true, "", ""},
    };
    for (const PageCase &c : cases)
        expectPage(c);
}

TEST(StatusPage, PositionsAndEndsOfThePage)
{
    // markerLast keeps each fragment at its own index: a < at index 1 is missed and one at index 2
    // is read. A name or state running to the end of the page is still kept, and only a state ends
    // its line.
    const PageCase cases[] = {
        {"a row at position 1 is not seen", markerLast("x<tr><td>modem1</td>"), false, "", ""},
        {"a row at position 2 is", markerLast("xx<tr><td>modem1</td>"), false, kIndent + "modem1", ""},
        {"a name that runs to the end", markerFirst("<tr><td>modem9"), false, kIndent + "modem9", ""},
        {"a one-byte name at the very end", markerFirst("<tr><td>m"), false, kIndent + "m", ""},
        {"a state that runs to the end still ends its line",
         markerFirst("<td style=\"text-align:center;\">Started"), true, " \033[32m已启动\033[0m\n", ""},
        {"a short state at the very end", markerFirst("ter;\">Sto"), false, " Sto\n", ""},
    };
    for (const PageCase &c : cases)
        expectPage(c);
}

TEST(StatusPage, QueueFigure)
{
    const QByteArray x12(12, 'x');
    // The figure is the text after the sixth > following the first Database, up to the next < or
    // the end, placed behind the label. x12 puts Database at index 12, which is missed; one more x
    // moves it to 13, which is read. A sixth > as the last byte yields no label, while a < right
    // after it yields the label alone.
    const PageCase cases[] = {
        {"the figure after the sixth >",
         markerFirst("<tr><td>Database</td><td><span>pending</span></td><td>3</td></tr>"), true, "",
         "队列：3"},
        {"no Database", markerFirst("<td>queue</td><td><span>x</span></td><td>3</td>"), true, "", ""},
        {"fewer than six >", markerFirst("Database>>>>>7"), true, "", ""},
        {"the sixth > as the last byte", markerFirst("Database>>>>>>"), true, "", ""},
        {"a < right after the sixth >", markerFirst("Database>>>>>><b>"), true, "", "队列："},
        {"a figure that runs to the end", markerFirst("Database>>>>>>42"), true, "", "队列：42"},
        {"> before Database do not count", markerFirst(">>>>>>Database>>>>>>5<"), true, "", "队列：5"},
        {"a later Database changes nothing", markerFirst("Database>>>>>>1<Database>>>>>>2<"), true, "",
         "队列：1"},
        {"Database at position 12 is not seen", markerLast(x12 + "Database>>>>>>7"), true, "", ""},
        {"Database at position 13 is", markerLast(x12 + "xDatabase>>>>>>7"), true, "", "队列：7"},
        {"a figure beyond ASCII is read as UTF-8", markerFirst("Database>>>>>>约5<"), true, "", "队列：约5"},
    };
    for (const PageCase &c : cases)
        expectPage(c);
}

// The captured values are shown as the destination is to show server text;
// the scan itself reads the page's own bytes, so a control character keeps
// every fixed distance.
TEST(StatusPage, ServerControlCharactersOnATerminal)
{
    const std::string r = "\xEF\xBF\xBD";  // U+FFFD
    const Destination terminal = Destination::Terminal;
    // On a terminal, ESC, BEL, the C1 byte pair and DEL each show as U+FFFD, while tab and
    // carriage return pass; into a pipe nothing changes. The colour codes the scan adds are kept
    // either way.
    const PageCase cases[] = {
        {"in a name and a state, coloured", markerFirst(row("modem\033[2J", "Started\x07")), true,
         kIndent + "modem" + r + "[2J \033[32m已启动" + r + "\033[0m\n", "", terminal},
        {"the same into a pipe", markerFirst(row("modem\033[2J", "Started\x07")), true,
         kIndent + "modem\033[2J \033[32m已启动\x07\033[0m\n", ""},
        {"C1 and DEL, plain", markerFirst(row("newmodem\xC2\x9B" "1", "Stopped\x7f")), false,
         kIndent + "newmodem" + r + "1 已停止" + r + "\n", "", terminal},
        {"tab and carriage return pass", markerFirst(row("modem\t1\r", "Sleeping")), false,
         kIndent + "modem\t1\r Sleeping\n", "", terminal},
        {"a control between ter; and > still opens the state",
         markerFirst("<tr><td>modem1</td><td style=ter;\x07>Started</td>"), false,
         kIndent + "modem1 已启动\n", "", terminal},
        {"in the queue figure", markerFirst("Database>>>>>>7\033[K<"), true, "", "队列：7" + r + "[K",
         terminal},
        {"controls among the > before the figure count for nothing",
         markerFirst("Database>\033>\033>>>>9<"), true, "", "队列：9", terminal},
    };
    for (const PageCase &c : cases)
        expectPage(c);
}

// A marker in another case, a copy one byte short, no marker and an empty page all give hasMarker
// false and both texts empty, despite the row and the Database figure. The exact marker placed
// after them still counts.
TEST(StatusPage, OnlyTheExactMarkerMakesAGatewayPage)
{
    const QByteArray rows = row("modem1", "Started") + "Database>>>>>>3<";
    for (const QByteArray &page : {QByteArray("DUZODIVUDUD") + rows, QByteArray("duzodivudud") + rows,
                                   "DUZODIvudu" + rows, rows, QByteArray()}) {
        const statusPage result = scanStatusPage(page, true, Destination::FileOrPipe);
        EXPECT_FALSE(result.hasMarker) << page.toStdString();
        EXPECT_TRUE(result.modemLines.isEmpty()) << page.toStdString();
        EXPECT_TRUE(result.queueText.isEmpty()) << page.toStdString();
    }
    EXPECT_TRUE(scanStatusPage(rows + kMarker, true, Destination::FileOrPipe).hasMarker);
}

TEST(ServerMarker, FoundAnywhereButOnlyInItsOwnCase)
{
    // The marker counts anywhere in the body, even repeated, but only byte for byte. Another case,
    // a missing last byte or an inner space does not match, nor does an empty body.
    for (const char *body : {"DUZODIvudud", "<title>DUZODIvudud</title>", "xxDUZODIvudud",
                             "DUZODIvududDUZODIvudud"})
        EXPECT_TRUE(hasServerMarker(body)) << body;
    for (const char *body : {"", "duzodivudud", "DUZODIVUDUD", "DUZODIvudu", "DUZODI vudud"})
        EXPECT_FALSE(hasServerMarker(body)) << body;
}

}  // namespace
}  // namespace tavrin
