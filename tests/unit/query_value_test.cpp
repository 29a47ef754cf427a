/*
 * Checks queryValue against a table of typed bytes: letters, digits and -._~ pass unchanged, while
 * every other byte becomes %XX in upper-case hex, including a percent sign, NUL or a non-ASCII
 * byte.
 */
#include <gtest/gtest.h>

#include <string>

#include "query_value.h"

namespace tavrin {
namespace {

TEST(QueryValue, KeepsOnlyUnreservedBytesAndEncodesTheRestInUpperCaseHex)
{
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"AZaz09-._~", "AZaz09-._~"},
        {"a&b=c#d", "a%26b%3Dc%23d"},
        {"%41%1", "%2541%251"},
        {" +/?\\n", "%20%2B%2F%3F%5Cn"},
        {"\xc3\xa9\xff", "%C3%A9%FF"},
        {std::string("\0\n", 2), "%00%0A"},
    };
    for (const auto &[typed, encoded] : cases)
        EXPECT_EQ(queryValue(QByteArray::fromStdString(typed)).toStdString(), encoded) << typed;
}

}  // namespace
}  // namespace tavrin
