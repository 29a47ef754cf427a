/*
 * Tests debugMessage and endRun. The captures from support.h collect what goes to the debug
 * channel and to standard output while they exist.
 */
#include <gtest/gtest.h>

#include <QtGlobal>
#include <string>
#include <vector>

#include "console.h"
#include "support.h"

namespace tavrin {
namespace {

TEST(DebugMessage, JoinsItemsWithOneSpaceAndDropsOneTrailingSpace)
{
    const DebugCapture capture;
    debugMessage() << "one";
    // Items are joined with one space and the space after the last item is dropped, so "a " and
    // "b" give "a  b". The text's own trailing spaces stay, as the fourth message shows.
    debugMessage() << "a " << "b";
    debugMessage() << "a" << "" << "b";
    debugMessage() << "ends in two  ";
    // With noquote the QString is written as it is; by default it is quoted and its quote is
    // escaped, as the sixth message shows.
    debugMessage().noquote() << QString::fromUtf8("q\"s") << QByteArray("x\n");
    debugMessage() << QString::fromUtf8("q\"s");
    const std::vector<DebugCapture::Message> &captured = DebugCapture::messages();
    ASSERT_EQ(captured.size(), 6u);
    EXPECT_EQ(captured[0].text, QStringLiteral("one"));
    EXPECT_EQ(captured[1].text, QStringLiteral("a  b"));
    EXPECT_EQ(captured[2].text, QStringLiteral("a  b"));
    EXPECT_EQ(captured[3].text, QStringLiteral("ends in two  "));
    EXPECT_EQ(captured[4].text, QStringLiteral("q\"s x\n"));
    EXPECT_EQ(captured[5].text, QStringLiteral("\"q\\\"s\""));
    for (const DebugCapture::Message &message : captured) {
        // Every message goes out at debug level in the default category.
        EXPECT_EQ(message.type, QtDebugMsg);
        EXPECT_EQ(message.category, QStringLiteral("default"));
    }
}

TEST(EndRun, ReportsEachKindOfOutcomeAndReturnsItsStatus)
{
    constexpr MessagePair pair{"中文", "English"};
    struct Case {
        const char *name;
        Outcome outcome;
        std::string printed;             // on standard output
        std::vector<std::string> debug;  // the debug channel's messages
        int status;
    };
    // A success writes nothing and returns 0 even when it carries a pair. A failure prints the
    // English text on standard output and the Chinese text on the debug channel, and returns 255.
    // An option rejection sends both texts to the debug channel only.
    const Case cases[] = {
        {"success", kSuccess, "", {}, 0},
        {"success that carries a pair", {Outcome::Kind::Success, pair}, "", {}, 0},
        {"failure", failure(pair), "English\n", {"中文"}, 255},
        {"option rejection", optionRejection(pair), "", {"中文", "English"}, 255},
    };
    for (const Case &c : cases) {
        // Both captures are made anew for each case and end with it.
        const StandardOutputCapture output;
        const DebugCapture capture;
        EXPECT_EQ(endRun(c.outcome), c.status) << c.name;
        EXPECT_EQ(output.text(), c.printed) << c.name;
        EXPECT_EQ(DebugCapture::texts(), c.debug) << c.name;
    }
}

}  // namespace
}  // namespace tavrin
