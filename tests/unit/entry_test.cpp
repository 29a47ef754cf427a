#include <gtest/gtest.h>

#include <QtGlobal>
#include <string>
#include <unistd.h>
#include <vector>

#include "build_config.h"
#include "console.h"
#include "entry.h"
#include "options.h"

namespace tavrin {
namespace {

struct DispatchCase {
    std::vector<std::string> arguments;
    Path path;
    int rest;
};

// Runs the option loop (no -h here, so nothing is probed) and the dispatch.
std::pair<Path, int> dispatch(std::vector<std::string> words)
{
    words.insert(words.begin(), "tavrin");
    std::vector<char *> argv;
    for (auto &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(words.size());
    sms record;
    optind = 0;
    const OptionsOutcome outcome = readOptions(argc, argv.data(), record);
    EXPECT_EQ(outcome.kind, OptionsOutcome::Accepted);
    return {choosePath(argc, argv.data(), outcome.count), argc - 2 * outcome.count};
}

std::string joined(const std::vector<std::string> &words)
{
    std::string text;
    for (const auto &word : words)
        text += (text.empty() ? "" : " ") + word;
    return "[" + text + "]";
}

TEST(Dispatch, ChoosesThePathByTheCountsLeftAfterTheOptions)
{
    const DispatchCase cases[] = {
        {{}, Path::Scan, 1},
        {{"help"}, Path::Help, 2},
        {{"Help"}, Path::Send, 2},
        {{"HELP"}, Path::Send, 2},
        {{"-m", "x", "help"}, Path::Send, 2},
        {{"-mabc"}, Path::Send, 0},
        {{"help", "x"}, Path::Send, 3},
        {{"-m", "abc"}, Path::OptionsOnly, 1},
        {{"-p", "8060"}, Path::OptionsOnly, 1},
        {{"sms"}, Path::Send, 2},
        {{"sms", "read"}, Path::Read, 3},
        {{"sms", "read", "5"}, Path::Read, 4},
        {{"sms", "read", "5", "modem1"}, Path::Read, 5},
        {{"sms", "read", "1", "2", "3"}, Path::Read, 6},
        {{"read", "sms"}, Path::Send, 3},
        {{"SMS", "read"}, Path::Send, 3},
        {{"x", "sms", "read"}, Path::Send, 4},
        {{"-m", "x", "sms", "read"}, Path::Read, 3},
        {{"sms", "read", "-m", "x"}, Path::Read, 3},
        {{"sms", "-m", "x", "read"}, Path::Read, 3},
        {{"-mx", "sms", "read"}, Path::Send, 2},
        {{"-mx", "x", "sms", "read"}, Path::Read, 3},
        {{"-mx", "555", "hi"}, Path::Send, 2},
        {{"-mx", "x", "555", "hi"}, Path::Send, 3},
        {{"--", "555", "hi"}, Path::Send, 4},
        {{"555", "hi"}, Path::Send, 3},
        {{"555", "hi", "modem1"}, Path::Send, 4},
    };
    for (const DispatchCase &c : cases) {
        const auto [path, rest] = dispatch(c.arguments);
        EXPECT_EQ(path, c.path) << joined(c.arguments);
        EXPECT_EQ(rest, c.rest) << joined(c.arguments);
    }
}

struct Captured {
    QtMsgType type;
    QString category;
    QString text;
};
std::vector<Captured> captured;

void capture(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    captured.push_back({type, QString::fromUtf8(context.category), text});
}

class DebugChannel : public ::testing::Test {
protected:
    void SetUp() override
    {
        captured.clear();
        previous = qInstallMessageHandler(capture);
    }
    void TearDown() override
    {
        qInstallMessageHandler(previous);
        isAnsiColorSupport = kAnsiColorDefault;
    }
    QtMessageHandler previous = nullptr;
};

TEST_F(DebugChannel, JoinsItemsWithOneSpaceAndDropsOneTrailingSpace)
{
    debugMessage() << "one";
    debugMessage() << "a " << "b";
    debugMessage() << "a" << "" << "b";
    debugMessage() << "ends in two  ";
    debugMessage().noquote() << QString::fromUtf8("q\"s") << QByteArray("x\n");
    debugMessage() << QString::fromUtf8("q\"s");
    ASSERT_EQ(captured.size(), 6u);
    EXPECT_EQ(captured[0].text, QStringLiteral("one"));
    EXPECT_EQ(captured[1].text, QStringLiteral("a  b"));
    EXPECT_EQ(captured[2].text, QStringLiteral("a  b"));
    EXPECT_EQ(captured[3].text, QStringLiteral("ends in two  "));
    EXPECT_EQ(captured[4].text, QStringLiteral("q\"s x\n"));
    EXPECT_EQ(captured[5].text, QStringLiteral("\"q\\\"s\""));
    for (const Captured &message : captured) {
        EXPECT_EQ(message.type, QtDebugMsg);
        EXPECT_EQ(message.category, QStringLiteral("default"));
    }
}

TEST_F(DebugChannel, BannerInBothColourForms)
{
    const QString line1 = QString(30, QLatin1Char(' ')) + QString::fromUtf8("Varnel软件中间件测试工具V1.53");
    const QString notice = QString(17, QLatin1Char(' ')) + QStringLiteral("--------    ") +
                           QStringLiteral("Copyright (C) Varnel. All rights reserved. http://www.varnel.example") +
                           QStringLiteral("    ---------\n");
    isAnsiColorSupport = true;
    printBanner();
    isAnsiColorSupport = false;
    printBanner();
    ASSERT_EQ(captured.size(), 4u);
    EXPECT_EQ(captured[0].text, line1);
    EXPECT_EQ(captured[1].text, QStringLiteral("\033[32m ") + notice + QStringLiteral(" \033[0m"));
    EXPECT_EQ(captured[2].text, line1);
    EXPECT_EQ(captured[3].text, notice);
}

}  // namespace
}  // namespace tavrin
