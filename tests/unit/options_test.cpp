#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

#include "options.h"
#include "support.h"

namespace tavrin {
namespace {

// getopt keeps its position in globals; every run starts it afresh.
struct OptionRun {
    ArgumentList list;
    sms record;
    ParsedOptions parsed;
    std::vector<QByteArray> probed;  // the hosts handed to the probe, in order

    // answering: whether the probe finds a gateway at every host it is given.
    explicit OptionRun(std::vector<std::string> arguments, bool answering = false)
        : list(std::move(arguments))
    {
        optind = 0;
        opterr = 0;
        parsed = parseOptions(list.argc(), list.argv(), record, [&](const QByteArray &host) {
            probed.push_back(host);
            return answering;
        });
        opterr = 1;
    }
    std::string at(int i) const { return list.at(i); }
};

TEST(OptionLoop, FillsTheRecordCountsAndMovesOptionsToTheFront)
{
    OptionRun run({"555", "-m", "secret", "hi", "-p8061", "-m", "again"});
    ASSERT_FALSE(run.parsed.outcome.failed());
    EXPECT_EQ(run.parsed.count, 3);
    EXPECT_EQ(run.record.password, QByteArray("again"));
    EXPECT_EQ(run.record.port, QByteArray("8061"));
    EXPECT_EQ(run.record.host, QByteArray("127.0.0.1"));
    const std::vector<std::string> expected{"tavrin", "-m", "secret", "-p8061", "-m", "again", "555", "hi"};
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(run.at(static_cast<int>(i)), expected[i]) << i;
}

TEST(OptionLoop, StopsAtTheFirstFailure)
{
    using Kind = Outcome::Kind;
    struct Case {
        std::vector<std::string> arguments;
        Kind kind;
        const char *english;
        std::vector<QByteArray> probed;
    };
    const Case cases[] = {
        {{"-d"}, Kind::OptionRejection, kInvalidOption.english, {}},
        {{"-x"}, Kind::OptionRejection, kInvalidOption.english, {}},
        {{"--help"}, Kind::OptionRejection, kInvalidOption.english, {}},
        {{"-m"}, Kind::OptionRejection, kInvalidOption.english, {}},
        {{"-p", "1a", "-d"}, Kind::Failure, kInvalidPort.english, {}},
        {{"-p", "+1"}, Kind::Failure, kInvalidPort.english, {}},
        {{"-h", "256.1.1.1"}, Kind::Failure, kInvalidAddress.english, {}},
        {{"-h", "-p", "80"}, Kind::Failure, kInvalidAddress.english, {}},
        // The empty value passes the check and is probed as it is.
        {{"-h", ""}, Kind::Failure, kAddressNotFound.english, {""}},
        // An address is probed as soon as it passed its check, in its canonical
        // form, before the options after it are looked at.
        {{"-h", "127.000.008.001.", "-p", "1a"}, Kind::Failure, kAddressNotFound.english,
         {"127.0.8.1"}},
        {{"-p", "1a", "-h", "127.0.8.1"}, Kind::Failure, kInvalidPort.english, {}},
    };
    for (const Case &c : cases) {
        OptionRun run(c.arguments);
        EXPECT_EQ(run.parsed.outcome.kind, c.kind) << c.arguments.front();
        EXPECT_STREQ(run.parsed.outcome.pair.english, c.english) << c.arguments.front();
        EXPECT_EQ(run.probed, c.probed) << c.arguments.front();
    }
}

// The probe and both paths' URLs take the host from the record.
TEST(OptionLoop, KeepsTheAddressInItsCanonicalFormAndProbesEveryOne)
{
    OptionRun run({"-h", "127.000.008.001.", "-p", "81", "-h", "127.1", "sms", "read"}, true);
    ASSERT_FALSE(run.parsed.outcome.failed());
    EXPECT_EQ(run.parsed.count, 3);
    EXPECT_EQ(run.record.host, QByteArray("127.0.0.1"));
    EXPECT_EQ(run.probed, (std::vector<QByteArray>{"127.0.8.1", "127.0.0.1"}));
}

TEST(OptionLoop, EndOfOptionsMarkerStaysAndEndsTheLoop)
{
    OptionRun run({"-m", "x", "--", "-p", "abc"});
    ASSERT_FALSE(run.parsed.outcome.failed());
    EXPECT_EQ(run.parsed.count, 1);
    EXPECT_EQ(run.record.port, QByteArray("8060"));
    EXPECT_EQ(run.at(3), "--");
    EXPECT_EQ(run.at(4), "-p");
}

}  // namespace
}  // namespace tavrin
