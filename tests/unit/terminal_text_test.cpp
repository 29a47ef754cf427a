/*
 * Checks how shownText and appendShown turn bytes into text for a Destination. On a terminal every
 * C0 control but tab, line feed and carriage return, DEL and every C1 character become the
 * replacement bytes. A file or pipe gets the bytes unchanged, except NUL, which is replaced on
 * both. The checks go from named cases, through every single byte below 0x80, to every two-byte
 * text, and end with appending to an existing buffer and a length limit.
 */
#include <gtest/gtest.h>

#include <QString>
#include <string>

#include "terminal_text.h"

namespace tavrin {
namespace {

// The bytes the expected outputs put in place of each hidden character; the last case shows
// decoding also yields them for a lone invalid byte.
const std::string kReplacement = "\xEF\xBF\xBD";

// Round-trips through QByteArray by length, so a case with an embedded NUL keeps all its bytes.
std::string shown(const std::string &text, Destination destination)
{
    return shownText(QByteArray::fromStdString(text), destination).toStdString();
}

// Takes a UTF-16 code unit, so C1 means U+0080 to U+009F, which is C2 80 to C2 9F in UTF-8. NUL
// counts as hidden too.
bool isHiddenOnATerminal(ushort c)
{
    return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || (c >= 0x7F && c <= 0x9F);
}

TEST(ShownText, TerminalGetsControlCharactersAsReplacementsPipeGetsThemAsTheyCame)
{
    struct Case {
        const char *what;
        std::string text;
        std::string onTerminal;
        std::string onPipe;
    };
    const Case cases[] = {
        {"plain text", "modem1 已启动 queue 3", "modem1 已启动 queue 3", "modem1 已启动 queue 3"},
        {"empty", "", "", ""},
        {"tab, line feed and carriage return pass", "a\tb\nc\rd", "a\tb\nc\rd", "a\tb\nc\rd"},
        {"a screen clear", "\033[2J", kReplacement + "[2J", "\033[2J"},
        {"a window title", "\033]0;owned\007", kReplacement + "]0;owned" + kReplacement,
         "\033]0;owned\007"},
        {"DEL", "a\x7f", "a" + kReplacement, "a\x7f"},
        {"a NUL, on every channel", std::string("before\0after", 12), "before" + kReplacement + "after",
         "before" + kReplacement + "after"},
        {"C1: CSI, NEL and the first and last of them", "\xC2\x9B" "2J\xC2\x85\xC2\x80\xC2\x9F",
         kReplacement + "2J" + kReplacement + kReplacement + kReplacement,
         "\xC2\x9B" "2J\xC2\x85\xC2\x80\xC2\x9F"},
        {"the characters on either side of C1", "~\xC2\xA0\xC3\xA9", "~\xC2\xA0\xC3\xA9", "~\xC2\xA0\xC3\xA9"},
        {"80 to 9F as continuation bytes of other characters", "\xC4\x80\xE4\xB8\x90\xF0\x9F\x98\x80",
         "\xC4\x80\xE4\xB8\x90\xF0\x9F\x98\x80", "\xC4\x80\xE4\xB8\x90\xF0\x9F\x98\x80"},
        {"a lead byte C2 before another C2", "\xC2\xC2\x85", "\xC2" + kReplacement, "\xC2\xC2\x85"},
        {"a lead byte C2 before DEL", "\xC2\x7f", "\xC2" + kReplacement, "\xC2\x7f"},
        {"a lead byte C2 as the last byte", "x\xC2", "x\xC2", "x\xC2"},
        {"a lone 9B is no character; decoding makes it U+FFFD", "\x9B", "\x9B", "\x9B"},
        {"controls at both ends", "\x01middle\x1f", kReplacement + "middle" + kReplacement,
         "\x01middle\x1f"},
    };
    // Each case is checked for both destinations, and its label names the case that fails.
    for (const Case &c : cases) {
        EXPECT_EQ(shown(c.text, Destination::Terminal), c.onTerminal) << c.what;
        EXPECT_EQ(shown(c.text, Destination::FileOrPipe), c.onPipe) << c.what;
    }
}

TEST(ShownText, EveryC0ControlAndDelOnATerminal)
{
    // Starts at 1 because NUL is replaced on a pipe as well, which the pipe expectation here would
    // not allow.
    for (int c = 1; c < 0x80; ++c) {
        const std::string text(1, static_cast<char>(c));
        const bool hidden = isHiddenOnATerminal(static_cast<ushort>(c));
        EXPECT_EQ(shown(text, Destination::Terminal), hidden ? kReplacement : text) << c;
        EXPECT_EQ(shown(text, Destination::FileOrPipe), text) << c;
    }
}

// Every two-byte text, decoded as the debug channel decodes it: no control
// character but tab, line feed and carriage return is left for a terminal,
// and a pipe gets exactly the bytes unless there is a NUL.
TEST(ShownText, NoTwoByteTextLeavesAControlCharacterForATerminal)
{
    for (int first = 0; first < 256; ++first) {
        for (int second = 0; second < 256; ++second) {
            const char bytes[] = {static_cast<char>(first), static_cast<char>(second)};
            const QByteArray text(bytes, 2);
            // Decoding turns any invalid sequence into U+FFFD, so only a real control character
            // that got through can fail this check.
            const QString decoded = QString::fromUtf8(shownText(text, Destination::Terminal));
            for (const QChar c : decoded)
                ASSERT_FALSE(isHiddenOnATerminal(c.unicode())) << first << " " << second;
            // A NUL in either byte is replaced on a pipe too, so those pairs have no unchanged
            // pipe output to compare.
            if (first != 0 && second != 0) {
                ASSERT_EQ(shownText(text, Destination::FileOrPipe), text) << first << " " << second;
            }
        }
    }
}

TEST(AppendShown, AppendsToWhatIsThereAndReadsOnlyTheGivenBytes)
{
    QByteArray out("ip: ");
    const char page[] = "modem\033[2J<ESC after the cut: \033";
    // Nine bytes are "modem", ESC and "[2J", so the second ESC after the cut is never read.
    appendShown(out, page, 9, Destination::Terminal);
    EXPECT_EQ(out.toStdString(), "ip: modem" + kReplacement + "[2J");

    // A C2 as the last given byte is not paired with the byte after it.
    QByteArray cut;
    // The length 2 stops before the 9B, so C2 stays as it is instead of forming the C1 character
    // C2 9B.
    appendShown(cut, "a\xC2\x9B", 2, Destination::Terminal);
    EXPECT_EQ(cut.toStdString(), "a\xC2");
}

}  // namespace
}  // namespace tavrin
