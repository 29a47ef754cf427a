#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "read.h"
#include "support.h"

namespace tavrin {
namespace {

struct ReadCase {
    std::vector<std::string> words;  // after "sms read"
    const MessagePair *failure;      // nullptr: the URL below is built
    std::string url;
};

constexpr char kBase[] = "http://127.0.0.1:8060/read?password=1";

std::string readUrl(const std::string &query) { return kBase + query; }

// The request and its URL for the words after "sms read" with the given record.
std::pair<ReadRequest, QString> readWith(const std::vector<std::string> &after, const sms &record)
{
    const ReadRequest request = readRequest(wordList(after));
    return {request, request.failure ? QString() : buildReadUrl(record, request)};
}

TEST(ReadRequest, FormsChecksInOrderAndTheUrl)
{
    const ReadCase cases[] = {
        {{}, nullptr, readUrl("")},
        {{"5"}, nullptr, readUrl("&count=5")},
        {{"5", "modem1"}, nullptr, readUrl("&gateway=modem1&count=5")},
        {{""}, nullptr, readUrl("&count=")},
        {{"0"}, nullptr, readUrl("&count=0")},
        {{std::string(30, '9')}, nullptr, readUrl("&count=" + std::string(30, '9'))},
        {{"", "xmodemy"}, nullptr, readUrl("&gateway=xmodemy&count=")},
        {{"12a"}, &kReadCountInvalid, ""},
        {{"-5"}, &kReadCountInvalid, ""},
        {{"x5", "newmodem2"}, &kReadCountInvalid, ""},
        {{"5", "Modem1"}, &kReadGatewayInvalid, ""},
        {{"5", "mode"}, &kReadGatewayInvalid, ""},
        {{"x5", "abc"}, &kReadGatewayInvalid, ""},
        {{"1", "modem1", "extra"}, &kReadIncorrectParameters, ""},
        {{"1", "2", "3", "4"}, &kReadIncorrectParameters, ""},
        // A Gateway_ID is a query value: the server gets the typed bytes back,
        // and a "%1" in it is never taken for anything else.
        {{"5", "modem%1&x=\xe9"}, nullptr, readUrl("&gateway=modem%251%26x%3D%E9&count=5")},
    };
    sms record;
    record.password = "1";
    for (const ReadCase &c : cases) {
        const auto [request, url] = readWith(c.words, record);
        EXPECT_EQ(request.failure, c.failure) << "sms read " << describe(c.words);
        EXPECT_EQ(url.toStdString(), c.url) << "sms read " << describe(c.words);
    }
}

TEST(ReadRequest, UrlTakesHostPortAndEncodedPasswordFromTheRecord)
{
    sms record;
    record.host = "127.0.3.7";
    record.port = "08060";
    record.password = "%2&#\\n";
    EXPECT_EQ(readWith({"5", "modem1"}, record).second.toStdString(),
              "http://127.0.3.7:08060/read?password=%252%26%23%5Cn&gateway=modem1&count=5");
}

}  // namespace
}  // namespace tavrin
