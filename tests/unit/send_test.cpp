/*
 * Tests the send path. buildSendUrl checks the words after the options, fills the given working
 * copy of the record, and returns either a URL or a failure pair. printSendReply writes the
 * server's reply with breaks between tags, showing control characters according to the
 * destination. The last test parses built URLs with QUrl and checks that text beyond the first
 * Unicode plane reaches the request as UTF-8 escapes. buildSendUrl also sets the global
 * isGateway_ID, which the tests read right after a build.
 */
#include <gtest/gtest.h>

#include <QUrl>

#include <sstream>
#include <string>
#include <vector>

#include "console.h"
#include "send.h"
#include "support.h"

namespace tavrin {
namespace {

struct SendCase {
    std::vector<std::string> words;  // after the options
    std::string password;
    std::string port;
    const MessagePair *failure;  // nullptr: the URL below is built
    std::string url;
};

constexpr char kBase[] = "http://127.0.0.1:8060/send?password=1&recipient=";

std::string sendUrl(const std::string &query) { return kBase + query; }

// Only the password and port come from the case; the host stays at the sms default, which the
// expected URLs show as 127.0.0.1.
SendUrl build(const SendCase &c, sms &copy)
{
    copy.password = QByteArray::fromStdString(c.password);
    copy.port = QByteArray::fromStdString(c.port);
    return buildSendUrl(copy, wordList(c.words));
}

// Two words are recipients and text, and three add a Gateway_ID; any other count fails with
// kIncorrectParameters. The Gateway_ID must begin with lower-case modem or newmodem and is checked
// before the recipients, so +555 with gw reports the gateway. Recipients must be ASCII digits
// separated by ; : or , and each separator becomes a comma; an empty list has its own failure.
TEST(BuildSendUrl, FormsChecksEscapingAndEncoding)
{
    // In the text, only @#$%^&+ and newline are escaped, so a typed %0A becomes %250A and is never
    // decoded. A typed backslash followed by lower-case n becomes %0A, while backslash N stays.
    // Spaces, = ? / and UTF-8 stay raw for the URL parser. Password and Gateway_ID use the query
    // value table instead, where a backslash becomes %5C.
    const SendCase cases[] = {
        // Recipients and text, and a Gateway_ID in the longer form; nothing else.
        {{"555", "hi"}, "1", "8060", nullptr, sendUrl("555&text=hi&encoding=U")},
        {{"555", "hi", "modem1"}, "1", "8060", nullptr,
         sendUrl("555&text=hi&encoding=U&gateway=modem1")},
        {{"help"}, "1", "8060", &kIncorrectParameters, ""},
        {{"a", "b", "c", "d"}, "1", "8060", &kIncorrectParameters, ""},
        {{}, "1", "8060", &kIncorrectParameters, ""},
        // The Gateway_ID prefix, tested before the recipients.
        {{"555", "hi", "modem"}, "1", "8060", nullptr, sendUrl("555&text=hi&encoding=U&gateway=modem")},
        {{"555", "hi", "newmodem"}, "1", "8060", nullptr,
         sendUrl("555&text=hi&encoding=U&gateway=newmodem")},
        {{"555", "hi", "Modem1"}, "1", "8060", &kSendGatewayInvalid, ""},
        {{"555", "hi", "xmodem1"}, "1", "8060", &kSendGatewayInvalid, ""},
        {{"555", "hi", "newmode"}, "1", "8060", &kSendGatewayInvalid, ""},
        {{"555", "hi", ""}, "1", "8060", &kSendGatewayInvalid, ""},
        {{"+555", "hi", "gw"}, "1", "8060", &kSendGatewayInvalid, ""},
        {{"", "hi", "gw"}, "1", "8060", &kSendGatewayInvalid, ""},
        // Recipients.
        {{"", "hi"}, "1", "8060", &kRecipientsEmpty, ""},
        {{"", "hi", "modem1"}, "1", "8060", &kRecipientsEmpty, ""},
        {{"+8613800000001", "hi"}, "1", "8060", &kRecipientsInvalid, ""},
        {{"555 666", "hi"}, "1", "8060", &kRecipientsInvalid, ""},
        {{"555a", "hi"}, "1", "8060", &kRecipientsInvalid, ""},
        {{"\xd9\xa3", "hi"}, "1", "8060", &kRecipientsInvalid, ""},
        {{"1;2:3,4", "hi"}, "1", "8060", nullptr, sendUrl("1,2,3,4&text=hi&encoding=U")},
        {{";:,", "hi"}, "1", "8060", nullptr, sendUrl(",,,&text=hi&encoding=U")},
        // The text's own table; every other byte stays for the URL parser.
        {{"5", "@#$%^&+\n"}, "1", "8060", nullptr,
         sendUrl("5&text=%40%23%24%25%5E%26%2B%0A&encoding=U")},
        {{"5", " =?/\r\xc3\xa9!"}, "1", "8060", nullptr,
         sendUrl("5&text= =?/\r\xc3\xa9!&encoding=U")},
        {{"5", ""}, "1", "8060", nullptr, sendUrl("5&text=&encoding=U")},
        {{"5", "a\\nb"}, "1", "8060", nullptr, sendUrl("5&text=a%0Ab&encoding=U")},
        {{"5", "a%0Ab\\N"}, "1", "8060", nullptr, sendUrl("5&text=a%250Ab\\N&encoding=U")},
        {{"5", "%1%2"}, "1", "8060", nullptr, sendUrl("5&text=%251%252&encoding=U")},
        {{"5", "={*!!*}&recipient="}, "1", "8060", nullptr,
         sendUrl("5&text=={*!!*}%26recipient=&encoding=U")},
        // Password and Gateway_ID go in as query values, backslash-n and all.
        {{"5", "hi"}, "a&b#c%2d", "8060", nullptr,
         "http://127.0.0.1:8060/send?password=a%26b%23c%252d&recipient=5&text=hi&encoding=U"},
        {{"5", "hi"}, "p\\nq-._~", "8060", nullptr,
         "http://127.0.0.1:8060/send?password=p%5Cnq-._~&recipient=5&text=hi&encoding=U"},
        {{"5", "hi"}, "", "8060", nullptr,
         "http://127.0.0.1:8060/send?password=&recipient=5&text=hi&encoding=U"},
        {{"5", "hi", "modem 1&x\\n\xe9"}, "1", "8060", nullptr,
         sendUrl("5&text=hi&encoding=U&gateway=modem%201%26x%5Cn%E9")},
        // The port text goes in as it is held.
        {{"5", "hi"}, "1", "", nullptr,
         "http://127.0.0.1:/send?password=1&recipient=5&text=hi&encoding=U"},
        {{"5", "hi"}, "1", "08060", nullptr,
         "http://127.0.0.1:08060/send?password=1&recipient=5&text=hi&encoding=U"},
    };
    for (const SendCase &c : cases) {
        sms copy;
        const SendUrl result = build(c, copy);
        EXPECT_EQ(result.failure, c.failure) << "words: " << describe(c.words);
        EXPECT_EQ(result.url.toStdString(), c.url) << "words: " << describe(c.words);
    }
}

// The three-word form sets isGateway_ID to 1 and the two-word form sets it back to 0. The copy
// holds recipients joined with commas and the text already escaped by the text table.
TEST(BuildSendUrl, FlagsTheGatewayFormOnlyAndFillsTheWorkingCopy)
{
    sms copy;
    build({{"1;2", "a&b", "modem1"}, "1", "8060", nullptr, ""}, copy);
    EXPECT_EQ(isGateway_ID, 1);
    EXPECT_EQ(copy.recipients, "1,2");
    EXPECT_EQ(copy.text, "a%26b");
    EXPECT_EQ(copy.gatewayId, "modem1");

    sms plain;
    build({{"555", "hi"}, "1", "8060", nullptr, ""}, plain);
    EXPECT_EQ(isGateway_ID, 0);
    EXPECT_EQ(plain.gatewayId, "");
}

TEST(PrintSendReply, BreaksBetweenTagsButNotBeforeTheLastByte)
{
    // A newline goes between > and < only when that < is not the body's last byte and no newline
    // is already there. So <a><b>< breaks once, and ab>< does not break at all.
    const std::pair<std::string, std::string> cases[] = {
        {"<r><e>t</e></r>", "<r>\n<e>t</e>\n</r>"},
        {"<a>x<b>", "<a>x<b>"},
        {"<a>\n<b>", "<a>\n<b>"},
        {"ab><", "ab><"},
        {"<a><b><", "<a>\n<b><"},
        {"><><", ">\n<><"},
        {">", ">"},
        {"", ""},
    };
    for (const auto &[body, printed] : cases) {
        std::ostringstream out;
        printSendReply(QByteArray::fromStdString(body), out, Destination::FileOrPipe);
        EXPECT_EQ(out.str(), printed) << body;
    }
}

// The reply goes out in blocks of 64 KiB; lines and controls must not
// notice where one block ends and the next begins.
TEST(PrintSendReply, ShowsControlsOnATerminalAndKeepsThemForAPipeAcrossBlocks)
{
    const std::string r = "\xEF\xBF\xBD";  // U+FFFD
    std::string body;
    std::string onPipe;
    std::string onTerminal;
    // Each element is 10 bytes, so 20000 of them make 200000 bytes, and since 65536 is no multiple
    // of 10, block ends fall inside elements. On a terminal, ESC and the two-byte C1 character
    // each show as U+FFFD; into a pipe they stay as they are.
    for (int i = 0; i < 20000; ++i) {  // about 200 KiB of short lines
        body += "<a>\033\xC2\x9B</a>";
        onPipe += "<a>\033\xC2\x9B</a>\n";
        onTerminal += "<a>" + r + r + "</a>\n";
    }
    // This one line is 200001 bytes, longer than three 64 KiB blocks, with a BEL at index 100000
    // that a terminal shows as U+FFFD.
    const std::string longLine = std::string(100000, 'x') + "\007" + std::string(100000, 'y');
    body += "<b>" + longLine + "</b>";
    onPipe += "<b>" + longLine + "</b>";
    onTerminal += "<b>" + std::string(100000, 'x') + r + std::string(100000, 'y') + "</b>";
    for (const auto &[destination, printed] :
         {std::pair{Destination::FileOrPipe, onPipe}, std::pair{Destination::Terminal, onTerminal}}) {
        std::ostringstream out;
        printSendReply(QByteArray::fromStdString(body), out, destination);
        EXPECT_EQ(out.str(), printed) << (destination == Destination::Terminal ? "terminal" : "pipe");
    }
}

// Found by fuzz/fuzz_send_url: QUrl turned the code points of the form
// U+xFFFE/U+xFFFF beyond the first plane into an unpaired surrogate.
TEST(BuildSendUrlFuzzFindings, TextBeyondTheFirstPlaneReachesTheRequestAsUtf8)
{
    const std::pair<std::string, std::string> cases[] = {
        {"\xf1\xbf\xbf\xbf", "%F1%BF%BF%BF"},      // U+7FFFF, the fuzzer's input
        {"\xf0\x9f\xbf\xbf", "%F0%9F%BF%BF"},      // U+1FFFF
        {"\xf4\x8f\xbf\xbe", "%F4%8F%BF%BE"},      // U+10FFFE
        {"a\xf0\x9f\x98\x80\xe4\xbd\xa0", "a%F0%9F%98%80%E4%BD%A0"},
    };
    for (const auto &[text, encoded] : cases) {
        sms copy;
        // Two words with an empty password, so the expected prefix has nothing after password=.
        const SendUrl send = build({{"2", text}, "", "8060", nullptr, ""}, copy);
        ASSERT_EQ(send.failure, nullptr);
        // toEncoded gives the percent-encoded form compared below, where each byte of the UTF-8
        // text must appear as its own %XX.
        const std::string request = QUrl(send.url, QUrl::TolerantMode).toEncoded().toStdString();
        EXPECT_EQ(request, "http://127.0.0.1:8060/send?password=&recipient=2&text=" + encoded +
                               "&encoding=U")
            << encoded;
    }
}

}  // namespace
}  // namespace tavrin
