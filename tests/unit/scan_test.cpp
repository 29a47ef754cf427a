#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>
#include <string>
#include <vector>

#include "scan.h"

namespace tavrin {
namespace {

struct PrefixCase {
    const char *name;
    std::vector<const char *> addresses;  // in discovery order
    std::vector<const char *> prefixes;
};

TEST(AddressPrefixes, FilterAndCutFollowTheAddressTexts)
{
    const PrefixCase cases[] = {
        {"loopback only", {"127.0.0.1", "::1"}, {}},
        {"two interfaces keep their order", {"192.168.1.20", "10.0.0.5"}, {"192.168.1.", "10.0.0."}},
        {"one network twice is not merged", {"192.168.1.20", "192.168.1.21"}, {"192.168.1.", "192.168.1."}},
        {"only 127.0.0.1 counts as loopback", {"127.0.0.1", "127.0.1.1"}, {"127.0.1."}},
        {"IPv6 beside IPv4", {"192.168.7.9", "fe80::1%eth0"}, {"192.168.7."}},
        {"netmask plays no part", {"172.16.5.9"}, {"172.16.5."}},
        {"digits are kept as spelled", {"010.001.200.7"}, {"010.001.200."}},
        {"IPv4-mapped IPv6", {"::ffff:192.0.2.1"}, {}},
        {"null address", {""}, {}},
        {"no dot leaves no prefix", {"1234"}, {}},
        {"nothing found", {}, {}},
    };
    // Each case builds a fresh list and compares whole vectors, so order and duplicates both
    // count.
    for (const PrefixCase &c : cases) {
        QList<QByteArray> addresses;
        for (const char *address : c.addresses)
            addresses.append(address);
        std::vector<std::string> actual;
        for (const QByteArray &prefix : addressPrefixes(addresses))
            actual.push_back(prefix.toStdString());
        const std::vector<std::string> expected(c.prefixes.begin(), c.prefixes.end());
        EXPECT_EQ(actual, expected) << c.name;
    }
}

}  // namespace
}  // namespace tavrin
