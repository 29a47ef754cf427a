/*
 * Tests the two stages of reading a reply from the gateway. judgeReadReply maps a raw body to a
 * failure pair or to nullptr, and scanMessages walks the body and calls back once for each
 * completed message. The helpers compose bodies with the fields in the gateway's order, and each
 * callback is flattened into six strings through messageText. Padded bodies place a tag end at an
 * exact index or give the body an exact length.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "read_reply.h"

namespace tavrin {
namespace {

// What the six lines of one printed message show: number, send time,
// receive time, sender, gateway, decoded text.
using Printed = std::array<std::string, 6>;

// Collects the callbacks in the order scanMessages makes them, so a test checks both which
// messages completed and their sequence.
std::vector<Printed> scan(const std::string &body)
{
    std::vector<Printed> printed;
    scanMessages(QByteArray::fromStdString(body), [&printed](const rmes &m) {
        printed.push_back({m.id.toStdString(), m.sendTime.toStdString(), m.receiveTime.toStdString(),
                           m.sender.toStdString(), m.gateway.toStdString(), messageText(m).toStdString()});
    });
    return printed;
}

std::string field(const std::string &tag, const std::string &value)
{
    return "<" + tag + ">" + value + "</" + tag + ">";
}

std::string cdata(const std::string &text) { return "<text><![CDATA[" + text + "]]></text>"; }

// One message as the gateway writes it: the text before the gateway.
std::string message(const std::string &id, const std::string &sender, const std::string &text,
                    const std::string &gateway)
{
    return "<message>" + field("message_id", id) + field("message_date", "2024-05-01 09:15:00") +
           field("receive_date", "2024-05-01 09:15:03") + field("originator", sender) + cdata(text) +
           field("gateway", gateway) + "</message>\n";
}

std::string reply(const std::string &messages)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<response>\n<messages>\n" + messages +
           "</messages>\n</response>\n";
}

// Fills with spaces up to size; a size below the body's length would cut the body instead.
std::string padded(std::string body, std::size_t size)
{
    body.resize(size, ' ');
    return body;
}

// Builds the expected row for a body made by message, whose two dates are always the fixed ones.
Printed printed(const std::string &id, const std::string &sender, const std::string &gateway,
                const std::string &text)
{
    return {id, "2024-05-01 09:15:00", "2024-05-01 09:15:03", sender, gateway, text};
}

TEST(JudgeReadReply, ChecksMessagesThenPasswordThenLength)
{
    const std::string invalid = "<error_description>Invalid password.</error_description>";
    // These cases fix the order of the checks. A body without <messages> is kServerNotFound even
    // at 300 bytes, and the singular <message> does not count. With <messages>, the exact error
    // text wins at any length. Otherwise a 199-byte body is kNoMessages and a 200-byte one passes
    // with nullptr. The error match is case-sensitive, so Invalid Password. passes.
    const std::pair<std::string, const MessagePair *> cases[] = {
        {"", &kServerNotFound},
        {padded("<response>" + invalid, 300), &kServerNotFound},
        {"<messages>" + invalid, &kInvalidPassword},
        {padded("<messages>" + invalid, 300), &kInvalidPassword},
        {padded("<messages>", 199), &kNoMessages},
        {padded("<message>", 300), &kServerNotFound},
        {padded("<messages>", 200), nullptr},
        {padded("<messages><error_description>Invalid Password.</error_description>", 200), nullptr},
    };
    for (const auto &[body, pair] : cases)
        EXPECT_EQ(judgeReadReply(QByteArray::fromStdString(body)), pair) << body;
}

TEST(ScanMessages, PrintsEveryCompleteMessageWithItsDecodedText)
{
    const std::vector<Printed> expected{
        printed("1", "13800000003", "modem1", "Hello world"),
        printed("2", "13800000004", "newmodem2", "你好, 50%"),
        printed("3", "13800000005", "modem1", "你好"),
    };
    // Messages 1 and 2 have their percent escapes decoded into the text, with %25 giving a single
    // percent sign. Message 3 shows raw UTF-8 passing through unchanged.
    EXPECT_EQ(scan(reply(message("1", "13800000003", "Hello%20world", "modem1") +
                         message("2", "13800000004", "%E4%BD%A0%E5%A5%BD, 50%25", "newmodem2") +
                         message("3", "13800000005", "你好", "modem1"))),
              expected);
}

TEST(ScanMessages, EdgesOfTheByteScan)
{
    const std::string fields = field("message_date", "1") + field("receive_date", "2");
    // This message has no sender and no text, so those two printed fields stay empty. The trailing
    // <messages> gives the gateway value m an end before the padding spaces.
    const std::string complete = field("message_id", "7") + fields + field("gateway", "m") + "<messages>";
    struct Case {
        const char *what;
        std::string body;
        std::vector<Printed> printed;
    };
    // With eight leading spaces, the > closing <message_id> sits at index 8 + 11 = 19 and is
    // missed; with nine it sits at 20 and is seen. A 300-byte body plus <gateway>m1 is 311 bytes,
    // which puts that > at 308, among the last three; with m12 the body is 312 bytes and the > is
    // seen. Fields are appended rather than replaced until an accepted gateway completes the
    // message, and xmodem1 is not accepted, so messages 7 and 8 merge.
    const Case cases[] = {
        {"no complete message in 200 bytes", padded(reply(field("message_id", "1")), 200), {}},
        {"a tag end at position 19 is not seen", padded(std::string(8, ' ') + complete, 200), {}},
        {"a tag end at position 20 is seen",
         padded(std::string(9, ' ') + complete, 200),
         {{"7", "1", "2", "", "m", ""}}},
        {"a tag end among the last three bytes is not seen",
         padded(std::string(30, ' ') + "<messages>" + field("message_id", "7") + fields, 300) + "<gateway>m1",
         {}},
        {"a value running to the end of the body is kept",
         padded(std::string(30, ' ') + "<messages>" + field("message_id", "7") + fields, 300) + "<gateway>m12",
         {{"7", "1", "2", "", "m12", ""}}},
        {"an empty number or one that is not a digit captures nothing",
         reply(message("", "1", "a", "modem1") + message("x1", "1", "b", "modem1")),
         {}},
        {"a sender with a plus is not captured, the message still prints",
         reply(message("1", "+8613800000003", "hi", "modem1")),
         {printed("1", "", "modem1", "hi")}},
        {"a gateway of another letter never completes, so 7 and 8 run together",
         reply(message("7", "1", "a", "xmodem1") + message("8", "2", "b", "modem2")),
         {{"78", "2024-05-01 09:15:002024-05-01 09:15:00", "2024-05-01 09:15:032024-05-01 09:15:03", "12",
           "modem2", "ab"}}},
        {"a sender and text after completion belong to the next message",
         reply("<message>" + field("message_id", "1") + fields + field("gateway", "modem1") +
               field("originator", "555") + cdata("late") + "</message>\n" +
               message("2", "666", "own", "modem2")),
         {{"1", "1", "2", "", "modem1", ""}, printed("2", "555666", "modem2", "lateown")}},
        {"two CDATA sections decode as one text, an escape split between them too",
         reply("<message>" + field("message_id", "1") + fields + cdata("a%4") + cdata("1b") +
               field("gateway", "modem1") + "</message>\n"),
         {{"1", "1", "2", "", "modem1", "aAb"}}},
        {"a message without CDATA after one with a text prints an empty text",
         reply(message("1", "5", "first", "modem1") + "<message>" + field("message_id", "2") + fields +
               field("gateway", "modem1") + "</message>\n"),
         {printed("1", "5", "modem1", "first"), {"2", "1", "2", "", "modem1", ""}}},
        {"a text stops at its first ]",
         reply(message("1", "5", "ab]cd", "modem1")),
         {printed("1", "5", "modem1", "ab")}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(scan(c.body), c.printed) << c.what;
}

}  // namespace
}  // namespace tavrin
