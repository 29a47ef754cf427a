/*
 * Tests ReplyReader, which parses an HTTP reply fed to it in pieces, and acceptLanguage. Each
 * ReplyCase holds raw reply bytes and the state and body expected both while the connection is
 * open and after it closes. readReply feeds the bytes all at once and in pieces of 1, 2 and 7, so
 * every case also shows that where the bytes are split makes no difference. The reader is built
 * with a 1000-byte body cap. Head limits are tested against kReplyHeadCapBytes.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "compressed.h"
#include "http_framing.h"

namespace tavrin {
namespace {

using State = ReplyReader::State;

constexpr int kCap = 1000;

// A state and a body, compared together so one EXPECT covers both.
struct Read {
    State state;
    QByteArray body;
};

bool operator==(const Read &a, const Read &b) { return a.state == b.state && a.body == b.body; }

std::ostream &operator<<(std::ostream &out, const Read &r)
{
    // Indexed by the enum's value, so this must follow State's order: Reading, Done, Failed.
    static const char *const names[] = {"Reading", "Done", "Failed"};
    return out << names[static_cast<int>(r.state)] << " with \"" << r.body.left(60).constData() << "\"";
}

// Feeds the bytes in pieces of pieceBytes (all at once for 0), then the close
// of the connection where closed is set.
Read readReply(const QByteArray &bytes, int pieceBytes, bool closed)
{
    ReplyReader reader(kCap);
    // Ten bytes in pieces of 7, for example, are fed as 7 then 3.
    const int step = pieceBytes > 0 ? pieceBytes : qMax(1, bytes.size());
    for (int at = 0; at < bytes.size(); at += step)
        reader.feed(bytes.constData() + at, qMin(step, bytes.size() - at));
    // endOfInput stands for the peer closing the connection.
    if (closed)
        reader.endOfInput();
    // The body is taken whatever the state. A reader still reading or failed must give an empty
    // one.
    return {reader.state(), reader.takeBody()};
}

// Each field passed in must end with its own CRLF; this adds the status line and the blank line.
QByteArray head(const QByteArray &fields, const QByteArray &status = "200 OK")
{
    return "HTTP/1.1 " + status + "\r\n" + fields + "\r\n";
}

struct ReplyCase {
    const char *name;
    QByteArray bytes;
    Read open;    // before the connection closes
    Read closed;  // after it has
};

void PrintTo(const ReplyCase &c, std::ostream *out) { *out << c.name; }

class ReplyReaderTest : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(ReplyReaderTest, ReadsTheSameHoweverTheBytesAreSplit)
{
    const ReplyCase &c = GetParam();
    for (int piece : {0, 1, 2, 7}) {
        EXPECT_EQ(readReply(c.bytes, piece, false), c.open) << "pieces of " << piece;
        EXPECT_EQ(readReply(c.bytes, piece, true), c.closed) << "pieces of " << piece;
    }
}

// Expected body empty: nothing is handed out until the reply is done.
const Read kReading{State::Reading, {}};
const Read kFailed{State::Failed, {}};

Read done(const QByteArray &body) { return {State::Done, body}; }

QByteArray chunked(const QByteArray &chunks) { return head("Transfer-Encoding: chunked\r\n") + chunks; }

// Each line is 12 bytes, so the head size follows from the line count.
QByteArray fieldFlood(int lines) { return QByteArray("X-Flood: v\r\n").repeated(lines); }

// 27 bytes, which matches the first case's Content-Length.
const QByteArray kText = "<response>queued</response>";

// "Chunked" sends 5 bytes, then 0x16 = 22, for 27 in all, and ";ext=1" is skipped. Under
// Content-Length, reading ends at the length, and bytes past it are dropped. With no length, the
// close ends the body, so the result stays Reading while the connection is open. A flood of
// kReplyHeadCapBytes/12 - 10 lines leaves about 120 bytes for the status line, the length field
// and the blank line. One more line than /12 passes the cap. A chunk size of sixteen f's fails at
// once. Chunked wins when it is the last listed coding, and the encoding name is matched in any
// case.
INSTANTIATE_TEST_SUITE_P(
    Replies, ReplyReaderTest,
    ::testing::Values(
        ReplyCase{"ContentLength", head("Content-Length: 27\r\n") + kText, done(kText), done(kText)},
        ReplyCase{"BytesAfterTheBodyAreIgnored", head("Content-Length: 10\r\n") + kText,
                  done(kText.left(10)), done(kText.left(10))},
        ReplyCase{"ABodyCutShortFails", head("Content-Length: 28\r\n") + kText, kReading, kFailed},
        ReplyCase{"UntilTheClose", head("Connection: close\r\n") + kText, kReading, done(kText)},
        ReplyCase{"LineFeedsAloneAndBlankLinesBeforeTheStatus",
                  "\r\n\r\n HTTP/1.0 200 OK\nContent-Length: 2\n\nok", done("ok"), done("ok")},
        ReplyCase{"EmptyBody", head("Content-Length: 0\r\n"), done(""), done("")},
        ReplyCase{"NoContent", head("", "204 No Content") + "ignored", done(""), done("")},
        ReplyCase{"ARedirectIsAReply", head("Location: /x\r\nContent-Length: 5\r\n", "302 Found") + "moved",
                  done("moved"), done("moved")},
        ReplyCase{"AnErrorStatusFails", head("Content-Length: 4\r\n", "404 Not Found") + "page", kFailed,
                  kFailed},
        ReplyCase{"AnInterimReplyIsPassedOver",
                  head("", "100 Continue") + head("Content-Length: 2\r\n") + "ok", done("ok"), done("ok")},
        ReplyCase{"NoStatusLine", "<html>hello</html>\r\n\r\n", kFailed, kFailed},
        ReplyCase{"ABadStatusCode", head("", "2x0 OK"), kFailed, kFailed},
        ReplyCase{"NoReplyAtAll", "", kReading, kFailed},
        ReplyCase{"AHeadCutShort", "HTTP/1.1 200 OK\r\nContent-Len", kReading, kFailed},
        ReplyCase{"TheSameLengthTwice", head("Content-Length: 2\r\ncontent-length: 2, 2\r\n") + "ok",
                  done("ok"), done("ok")},
        ReplyCase{"TwoLengths", head("Content-Length: 2\r\nContent-Length: 3\r\n") + "ok!", kFailed,
                  kFailed},
        ReplyCase{"ALengthThatIsNoNumber", head("Content-Length: 2x\r\n") + "ok", kFailed, kFailed},
        ReplyCase{"AFoldedField", head("X-Note: a\r\n  b\r\nContent-Length: 2\r\n") + "ok", done("ok"),
                  done("ok")},
        ReplyCase{"Chunked", chunked("5\r\n<resp\r\n16;ext=1\r\nonse>queued</response>\r\n0\r\n\r\n"),
                  done(kText), done(kText)},
        ReplyCase{"ChunkedWithATrailerAndLineFeeds",
                  chunked("1b\n" + kText + "\n0\nX-Trailer: 1\n\n"), done(kText), done(kText)},
        ReplyCase{"ChunkedWithoutTheLastBlankLine", chunked("2\r\nok\r\n0\r\n"), kReading, done("ok")},
        ReplyCase{"AChunkSizeThatIsNotHex", chunked("2\r\nok\r\nzz\r\nmore\r\n0\r\n\r\n"), kFailed, kFailed},
        ReplyCase{"AnEmptyChunkSize", chunked("\r\nok\r\n0\r\n\r\n"), kFailed, kFailed},
        ReplyCase{"AChunkLongerThanItsSize", chunked("2\r\nokay\r\n0\r\n\r\n"), kFailed, kFailed},
        ReplyCase{"AChunkCutShort", chunked("9\r\nok"), kReading, kFailed},
        ReplyCase{"AChunkTooLargeToHold", chunked("ffffffffffffffff\r\nok"), kFailed, kFailed},
        ReplyCase{"ChunkedWinsOverALength",
                  head("Content-Length: 1\r\nTransfer-Encoding: gzip, Chunked\r\n") + "2\r\nok\r\n0\r\n\r\n",
                  done("ok"), done("ok")},
        ReplyCase{"ABodyPastTheCap", head("Connection: close\r\n") + QByteArray(kCap + 1, 'x'), kFailed,
                  kFailed},
        ReplyCase{"ABodyAtTheCap", head("Connection: close\r\n") + QByteArray(kCap, 'x'), kReading,
                  done(QByteArray(kCap, 'x'))},
        ReplyCase{"AFieldFloodWithinTheHeadCap",
                  head(fieldFlood(kReplyHeadCapBytes / 12 - 10) + "Content-Length: 2\r\n") + "ok",
                  done("ok"), done("ok")},
        ReplyCase{"AFieldFloodPastTheHeadCap", head(fieldFlood(kReplyHeadCapBytes / 12 + 1)), kFailed,
                  kFailed},
        ReplyCase{"ALineThatNeverEnds", "HTTP/1.1 200 OK\r\nX: " + QByteArray(kReplyHeadCapBytes, 'v'),
                  kFailed, kFailed},
        ReplyCase{"AGzipBody",
                  head("Content-Encoding: gzip\r\nContent-Length: " +
                       QByteArray::number(compressed(kText, kGzip).size()) + "\r\n") +
                      compressed(kText, kGzip),
                  done(kText), done(kText)},
        ReplyCase{"AGzipBodyInTwoMembers",
                  head("Content-Encoding: GZIP\r\n") + compressed(kText.left(9), kGzip) +
                      compressed(kText.mid(9), kGzip),
                  kReading, done(kText)},
        ReplyCase{"AGzipStreamThatTheBodyCutsShort",
                  head("Content-Encoding: gzip\r\n") + compressed(kText, kGzip).left(15), kReading,
                  kFailed}),
    [](const ::testing::TestParamInfo<ReplyCase> &info) { return std::string(info.param.name); });

// A locale without English gets "en" added before "*". Per these cases, only a region-qualified
// English locale is left without the extra "en", and bare "en" is repeated.
TEST(AcceptLanguage, AsQtNamesTheLocale)
{
    const std::pair<const char *, const char *> cases[] = {
        {"C", "en,*"},
        {"en_US", "en-US,*"},
        {"en_GB", "en-GB,*"},
        {"de_DE", "de-DE,en,*"},
        {"zh_CN", "zh-CN,en,*"},
        {"en", "en,en,*"},
    };
    for (const auto &[name, value] : cases)
        EXPECT_EQ(acceptLanguage(QString::fromLatin1(name)), value) << name;
}

}  // namespace
}  // namespace tavrin
