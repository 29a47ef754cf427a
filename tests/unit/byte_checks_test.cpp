/*
 * Tests the byte checks isValidAddress, canonicalAddress, isDigitsOnly and portNumber against
 * tables of inputs and expected results. Each failure is reported with the input that caused it.
 */
#include <gtest/gtest.h>

#include "byte_checks.h"

namespace tavrin {
namespace {

TEST(AddressCheck, AcceptsWhatItsPartRuleAllows)
{
    // Fewer than four parts, leading zeros and one final dot all pass.
    for (const char *value : {"192.168.1.10", "255.255.255.255", "010.1.1.1", "10", "10.1",
                              "10.1.2", "1.2.3.4.", "0.0.0.0", "000000000000000000000000000001"}) {
        // The 30-digit value passes because its figure is 1. This shows that a part is judged by
        // its number and not by how many digits it has.
        EXPECT_TRUE(isValidAddress(value)) << value;
    }
}

TEST(AddressCheck, RejectsBadCharactersPartsAndDots)
{
    for (const char *value :
         {"256.1.1.1", "1.2.3.256", "1.2.3.4.5", "1..2", ".1.2.3", ".", "1.2.3..", "1.2.3.4 ",
          "-p", "1.2.3.a", "1,2,3,4", "1.2.3.4..", "123456789012345678901234567890",
          "1.2.3.123456789012345678901234567890", "\xc2\xb9.1.1.1"}) {
        // A trailing space, commas, letters, non-ASCII bytes, empty parts, a fifth part and a
        // second final dot are all rejected.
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
    // The empty text counts as digits only, so a caller that needs at least one digit must check
    // for that itself.
    EXPECT_TRUE(isDigitsOnly(""));
    EXPECT_TRUE(isDigitsOnly("0"));
    EXPECT_TRUE(isDigitsOnly("000123456789012345678901234567890"));
    // Signs, spaces, letters and a non-ASCII byte sequence all fail.
    for (const char *value : {"+1", "-1", "1 ", " 1", "1a", "\xef\xbc\x91"})
        EXPECT_FALSE(isDigitsOnly(value)) << value;
}

TEST(PortNumber, NamesATcpPortFrom1To65535)
{
    const std::pair<const char *, int> cases[] = {
        {"", -1},         {"0", -1},        {"00000", -1},      {"8060", 8060},
        {"08060", 8060},  {"65535", 65535}, {"65536", -1},      {"70000", -1},
        {"+8060", -1},    {"99999999999999999999", -1},         {"00000000000000000001", 1},
        // 2^32 + 8060 and 2^64 + 8061, which wrap to a port in a narrower number
        {"4294975356", -1}, {"18446744073709559677", -1},
    };
    for (const auto &[text, port] : cases) {
        const std::optional<quint16> number = portNumber(text);
        // No port maps to -1, so one table holds both the rejected inputs and the accepted ones.
        EXPECT_EQ(number ? int(*number) : -1, port) << text;
    }
}

}  // namespace
}  // namespace tavrin
