#include <gtest/gtest.h>

#include <unistd.h>
#include <vector>

#include "options.h"

namespace tavrin {
namespace {

TEST(AddressCheck, AcceptsWhatItsPartWalkAllows)
{
    // Fewer than four parts, leading zeros and one final dot all pass.
    for (const char *value : {"192.168.1.10", "255.255.255.255", "010.1.1.1", "10", "10.1",
                              "10.1.2", "1.2.3.4.", "0.0.0.0", "000000000000000000000000000001"}) {
        EXPECT_TRUE(isValidAddress(value)) << value;
    }
}

TEST(AddressCheck, RejectsBadCharactersPartsAndDots)
{
    for (const char *value :
         {"256.1.1.1", "1.2.3.256", "1.2.3.4.5", "1..2", ".1.2.3", ".", "1.2.3..", "1.2.3.4 ",
          "-p", "1.2.3.a", "1,2,3,4", "1.2.3.4..", "123456789012345678901234567890",
          "1.2.3.123456789012345678901234567890", "\xc2\xb9.1.1.1"}) {
        EXPECT_FALSE(isValidAddress(value)) << value;
    }
}

TEST(CanonicalAddress, ReadsEveryPartInDecimalAndExpandsShorthand)
{
    const struct {
        const char *value;
        const char *canonical;
    } cases[] = {
        {"192.168.1.10", "192.168.1.10"},
        {"192.168.001.010", "192.168.1.10"},  // octal would be 192.168.1.8
        {"0127.0.0.1", "127.0.0.1"},          // octal would be 87.0.0.1
        {"127.0.3.010", "127.0.3.10"},
        {"127.0.3.08", "127.0.3.8"},          // no octal reading at all
        {"00.00.00.00", "0.0.0.0"},
        {"255.255.255.255", "255.255.255.255"},
        {"127.1", "127.0.0.1"},
        {"127.0.1", "127.0.0.1"},
        {"127.010", "127.0.0.10"},
        {"1.2.3", "1.2.0.3"},
        {"10", "0.0.0.10"},
        {"000000000000000000000000000001", "0.0.0.1"},
        {"127.0.0.1.", "127.0.0.1"},  // one final dot is no part
        {"127.1.", "127.0.0.1"},
        {"10.", "0.0.0.10"},
        // Nothing stands for these: the empty text and what the check rejects.
        {"", ""},
        {".", ""},
        {"1..2", ""},
        {"1.2.3.4.5", ""},
        {"1.2.3.4..", ""},
        {"256.1.1.1", ""},
        {"0x7f.0.0.1", ""},
        {"127.0.0.1 ", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(canonicalAddress(c.value), QByteArray(c.canonical)) << c.value;
}

TEST(DigitsOnly, EmptyAndDigitsPassAnythingElseFails)
{
    EXPECT_TRUE(isDigitsOnly(""));
    EXPECT_TRUE(isDigitsOnly("0"));
    EXPECT_TRUE(isDigitsOnly("000123456789012345678901234567890"));
    for (const char *value : {"+1", "-1", "1 ", " 1", "1a", "\xef\xbc\x91"})
        EXPECT_FALSE(isDigitsOnly(value)) << value;
}

// getopt keeps its position in globals; every run starts it afresh.
struct OptionRun {
    std::vector<std::string> words;
    std::vector<char *> argv;
    sms record;
    OptionsOutcome outcome;

    explicit OptionRun(std::vector<std::string> arguments) : words(std::move(arguments))
    {
        words.insert(words.begin(), "tavrin");
        for (auto &word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        optind = 0;
        opterr = 0;
        outcome = readOptions(static_cast<int>(words.size()), argv.data(), record);
        opterr = 1;
    }
    std::string at(int i) const { return argv[i]; }
};

TEST(OptionLoop, FillsTheRecordCountsAndMovesOptionsToTheFront)
{
    OptionRun run({"555", "-m", "secret", "hi", "-p8061", "-m", "again"});
    ASSERT_EQ(run.outcome.kind, OptionsOutcome::Accepted);
    EXPECT_EQ(run.outcome.count, 3);
    EXPECT_EQ(run.record.password, QByteArray("again"));
    EXPECT_EQ(run.record.port, QByteArray("8061"));
    EXPECT_EQ(run.record.host, QByteArray("127.0.0.1"));
    const std::vector<std::string> expected{"tavrin", "-m", "secret", "-p8061", "-m", "again", "555", "hi"};
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(run.at(static_cast<int>(i)), expected[i]) << i;
}

TEST(OptionLoop, StopsAtTheFirstFailure)
{
    struct Case {
        std::vector<std::string> arguments;
        OptionsOutcome::Kind kind;
        const char *english;
    };
    const Case cases[] = {
        {{"-d"}, OptionsOutcome::Rejected, kInvalidOption.english},
        {{"-x"}, OptionsOutcome::Rejected, kInvalidOption.english},
        {{"--help"}, OptionsOutcome::Rejected, kInvalidOption.english},
        {{"-m"}, OptionsOutcome::Rejected, kInvalidOption.english},
        {{"-p", "1a", "-d"}, OptionsOutcome::Failed, kInvalidPort.english},
        {{"-p", "+1"}, OptionsOutcome::Failed, kInvalidPort.english},
        {{"-h", "256.1.1.1"}, OptionsOutcome::Failed, kInvalidAddress.english},
        {{"-h", "-p", "80"}, OptionsOutcome::Failed, kInvalidAddress.english},
        {{"-h", ""}, OptionsOutcome::Failed, kAddressNotFound.english},
        {{"-h", "127.0.8.1."}, OptionsOutcome::Failed, kAddressNotFound.english},  // nothing there
    };
    for (const Case &c : cases) {
        OptionRun run(c.arguments);
        EXPECT_EQ(run.outcome.kind, c.kind) << c.arguments.front();
        EXPECT_STREQ(run.outcome.pair.english, c.english) << c.arguments.front();
    }
}

// The probe and both paths' URLs take the host from the record.
TEST(OptionLoop, KeepsTheAddressInItsCanonicalForm)
{
    OptionRun run({"-h", "127.000.008.001."});  // nothing listens there
    EXPECT_EQ(run.outcome.kind, OptionsOutcome::Failed);
    EXPECT_EQ(run.record.host, QByteArray("127.0.8.1"));
}

TEST(OptionLoop, EndOfOptionsMarkerStaysAndEndsTheLoop)
{
    OptionRun run({"-m", "x", "--", "-p", "abc"});
    ASSERT_EQ(run.outcome.kind, OptionsOutcome::Accepted);
    EXPECT_EQ(run.outcome.count, 1);
    EXPECT_EQ(run.record.port, QByteArray("8060"));
    EXPECT_EQ(run.at(3), "--");
    EXPECT_EQ(run.at(4), "-p");
}

}  // namespace
}  // namespace tavrin
