/*
 * Checks how the command line is split into a path and its words, and how the startup banner is
 * printed. dispatchOf runs parseOptions over an argument list with a probe that answers yes to any
 * host, then hands the count of accepted options to dispatch. A table of cases then fixes the path
 * and words chosen for each argument list. The DebugChannel fixture collects debug messages and
 * puts the colour flag back after each test, so the banner can be printed in both colour forms and
 * its four lines compared.
 */
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

#include "build_config.h"
#include "console.h"
#include "entry.h"
#include "options.h"
#include "support.h"

namespace tavrin {
namespace {

// One table row: the arguments that follow the program name, the path dispatch must choose, and
// the words it must hand that path.
struct DispatchCase {
    std::vector<std::string> arguments;
    Path path;
    std::vector<std::string> words;  // what the path receives
};

// Runs the option loop (no -h here, so nothing is probed) and the dispatch.
Dispatch dispatchOf(const std::vector<std::string> &arguments)
{
    ArgumentList list(arguments);
    sms record;
    // getopt keeps its place in globals; zero makes glibc's getopt start over, so earlier parses
    // in this process leave nothing behind.
    optind = 0;
    // The probe accepts every host, so no case can fail on an address.
    const ParsedOptions options =
        parseOptions(list.argc(), list.argv(), record, [](const QByteArray &) { return true; });
    // A case whose options fail would make its dispatch result meaningless.
    EXPECT_FALSE(options.outcome.failed());
    return dispatch(list.argc(), list.argv(), options.count);
}

// Every accepted option takes two places, also when its value is joined to
// it, so such an option hides the word after it.
TEST(Dispatch, ChoosesThePathAndItsWordsByTheCountsLeftAfterTheOptions)
{
    // dispatch skips two places per accepted option and decides on what is left. For {"-mx",
    // "sms", "read"} the count is 1, so "-mx" and "sms" are skipped and "read" goes to Send. For
    // {"-m", "abc"} nothing is left, which gives OptionsOnly, and an empty list gives Scan. Only
    // "help" in lower case, standing alone, gives Help. Only "sms" then "read" gives Read, with
    // the words after them. "--" is never counted, so it stays among the words.
    const DispatchCase cases[] = {
        {{}, Path::Scan, {}},
        {{"help"}, Path::Help, {}},
        {{"Help"}, Path::Send, {"Help"}},
        {{"HELP"}, Path::Send, {"HELP"}},
        {{"-m", "x", "help"}, Path::Send, {"help"}},
        {{"-mabc"}, Path::Send, {}},
        {{"help", "x"}, Path::Send, {"help", "x"}},
        {{"-m", "abc"}, Path::OptionsOnly, {}},
        {{"-p", "8060"}, Path::OptionsOnly, {}},
        {{"sms"}, Path::Send, {"sms"}},
        {{"sms", "read"}, Path::Read, {}},
        {{"sms", "read", "5"}, Path::Read, {"5"}},
        {{"sms", "read", "5", "modem1"}, Path::Read, {"5", "modem1"}},
        {{"sms", "read", "1", "2", "3"}, Path::Read, {"1", "2", "3"}},
        {{"read", "sms"}, Path::Send, {"read", "sms"}},
        {{"SMS", "read"}, Path::Send, {"SMS", "read"}},
        {{"x", "sms", "read"}, Path::Send, {"x", "sms", "read"}},
        {{"-m", "x", "sms", "read"}, Path::Read, {}},
        {{"sms", "read", "-m", "x"}, Path::Read, {}},
        {{"sms", "-m", "x", "read"}, Path::Read, {}},
        {{"-mx", "sms", "read"}, Path::Send, {"read"}},
        {{"-mx", "x", "sms", "read"}, Path::Read, {}},
        {{"-mx", "555", "hi"}, Path::Send, {"hi"}},
        {{"-mx", "x", "555", "hi"}, Path::Send, {"555", "hi"}},
        {{"-mx", "-m", "1", "555", "hi"}, Path::Send, {"hi"}},
        {{"-m", "1", "555", "hi"}, Path::Send, {"555", "hi"}},
        {{"555", "666", "hi"}, Path::Send, {"555", "666", "hi"}},
        {{"a", "b", "c", "d"}, Path::Send, {"a", "b", "c", "d"}},
        {{"--", "555", "hi"}, Path::Send, {"--", "555", "hi"}},
        {{"555", "hi"}, Path::Send, {"555", "hi"}},
        {{"555", "hi", "modem1"}, Path::Send, {"555", "hi", "modem1"}},
    };
    for (const DispatchCase &c : cases) {
        const Dispatch chosen = dispatchOf(c.arguments);
        // describe labels a failing case with its arguments.
        EXPECT_EQ(chosen.path, c.path) << describe(c.arguments);
        EXPECT_EQ(chosen.words, wordList(c.words)) << describe(c.arguments);
    }
}

class DebugChannel : public ::testing::Test {
protected:
    // Puts the global colour flag back, so tests that run later start from the default.
    void TearDown() override { isAnsiColorSupport = kAnsiColorDefault; }
    DebugCapture capture;
};

TEST_F(DebugChannel, BannerInBothColourForms)
{
    // The title line is the same in both forms: 30 spaces, then the title.
    const QString line1 = QString(30, QLatin1Char(' ')) + QString::fromUtf8("Varnel软件中间件测试工具V1.53");
    const QString notice = QString(17, QLatin1Char(' ')) + QStringLiteral("--------    ") +
                           QStringLiteral("Copyright (C) Varnel. All rights reserved. http://www.varnel.example") +
                           QStringLiteral("    ---------\n");
    isAnsiColorSupport = true;
    printBanner();
    isAnsiColorSupport = false;
    printBanner();
    const std::vector<DebugCapture::Message> &captured = DebugCapture::messages();
    // Each printBanner call gives two messages: first the coloured pair, then the plain pair.
    ASSERT_EQ(captured.size(), 4u);
    EXPECT_EQ(captured[0].text, line1);
    // Only the notice is coloured: it is wrapped in the ANSI green code and the reset code, with a
    // space on each side.
    EXPECT_EQ(captured[1].text, QStringLiteral("\033[32m ") + notice + QStringLiteral(" \033[0m"));
    EXPECT_EQ(captured[2].text, line1);
    EXPECT_EQ(captured[3].text, notice);
}

}  // namespace
}  // namespace tavrin
