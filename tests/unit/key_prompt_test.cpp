/*
 * Tests getch and keyPrompt by swapping standard input for a pipe that holds set bytes.
 * PipedStandardInput writes the bytes and closes the write end, so reads reach end of file after
 * them. When destroyed, it drains stdio's buffer and restores the saved descriptor. The prompt
 * test catches stdout and debug messages to show that help is printed only when the first byte is
 * a lowercase h.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "help.h"
#include "key_prompt.h"
#include "support.h"

namespace tavrin {
namespace {

// Standard input reads the given bytes from a pipe while this exists.
class PipedStandardInput {
public:
    // The whole input is written before anything reads it, so it must fit in the pipe's buffer.
    explicit PipedStandardInput(const std::string &bytes) : saved(::dup(STDIN_FILENO))
    {
        int ends[2];
        EXPECT_EQ(::pipe(ends), 0);
        EXPECT_EQ(::write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ::close(ends[1]);
        ::dup2(ends[0], STDIN_FILENO);
        ::close(ends[0]);
        // Clears an end-of-file flag left by earlier input, or getc would keep returning EOF.
        std::clearerr(stdin);
    }
    ~PipedStandardInput()
    {
        // stdin's buffer may still hold bytes of this pipe.
        while (std::getc(stdin) != EOF) {
        }
        // Clears the EOF reached while draining, so the restored input reads normally.
        std::clearerr(stdin);
        ::dup2(saved, STDIN_FILENO);
        ::close(saved);
    }
    PipedStandardInput(const PipedStandardInput &) = delete;
    PipedStandardInput &operator=(const PipedStandardInput &) = delete;

private:
    int saved;
};

TEST(Getch, InputThatIsNoTerminalIsReadAByteAtATimeAsItIs)
{
    // The bytes come back as unsigned values, one per call, with no decoding into characters, then
    // EOF once the pipe is empty.
    const PipedStandardInput input("\xd0\xb9h");
    for (const int expected : {0xd0, 0xb9, int('h'), EOF})
        EXPECT_EQ(getch(), expected);
}

TEST(KeyPrompt, ABlankLineThePromptAndTheHelpOnlyWhenTheFirstByteIsASmallH)
{
    std::vector<std::string> help;
    {
        const DebugCapture capture;
        VNhelp();
        help = DebugCapture::texts();
    }
    // Compared exactly as the program prints it.
    const std::string prompt = "按h键显示帮助信息,按其他键退出...";
    // An escape sequence starts with ESC, not h, so it gets no help; neither do an empty input and
    // an uppercase H.
    const std::pair<std::string, bool> cases[] = {
        {"h", true}, {"hx", true}, {"H", false}, {"xh", false}, {"", false}, {"\033[A", false},
    };
    for (const auto &[typed, helped] : cases) {
        std::vector<std::string> expected{prompt};
        if (helped)
            expected.insert(expected.end(), help.begin(), help.end());
        const PipedStandardInput input(typed);
        const StandardOutputCapture output;
        const DebugCapture capture;
        keyPrompt();
        // Only the blank line goes to stdout; the prompt and the help go to the debug channel.
        EXPECT_EQ(output.text(), "\n") << typed;
        EXPECT_EQ(DebugCapture::texts(), expected) << typed;
    }
}

}  // namespace
}  // namespace tavrin
