#include <gtest/gtest.h>

#include <QFile>
#include <string>
#include <vector>

#include "console.h"
#include "help.h"
#include "support.h"

namespace tavrin {
namespace {

// The debug messages of VNhelp, with the colour flag set as asked.
std::vector<std::string> helpOutput(bool colour)
{
    const bool saved = isAnsiColorSupport;
    isAnsiColorSupport = colour;
    const DebugCapture capture;
    VNhelp();
    isAnsiColorSupport = saved;
    return DebugCapture::texts();
}

// The six lines from the file the end-to-end tests compare with too. It holds
// the coloured form; the plain form is the same without the escapes.
std::vector<std::string> expectedHelp(bool colour)
{
    QFile file(QStringLiteral(TAVRIN_TEST_DATA "/help.txt"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << TAVRIN_TEST_DATA;
    QByteArray text = file.readAll();
    if (!colour)
        text.replace(kBold, "").replace(kReset, "");
    std::vector<std::string> lines;
    for (const QByteArray &line : text.split('\n')) {
        if (!line.isEmpty())
            lines.push_back(line.toStdString());
    }
    return lines;
}

TEST(Help, SixLinesInBothColourForms)
{
    for (const bool colour : {true, false}) {
        const std::vector<std::string> expected = expectedHelp(colour);
        ASSERT_EQ(expected.size(), 6u);
        EXPECT_EQ(helpOutput(colour), expected) << (colour ? "coloured" : "plain");
    }
}

}  // namespace
}  // namespace tavrin
