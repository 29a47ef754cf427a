/*
 * Tests fetchPage, rootUrl and probeHost against real sockets on the loopback interface. Most
 * cases start a StandInProcess whose reply is set by a list of options. They fetch its root under
 * a deadline and a byte cap, then compare the success flag, the body after bodyText, and the
 * request lines the server recorded. Cases with compressed bodies are judged against qtFetch, a
 * plain QNetworkAccessManager request. HeadRecorder catches raw request heads on a thread of its
 * own, so the bytes fetchPage sends can be matched against Qt's. The deadline tests show that one
 * QDeadlineTimer bounds slow or silent servers, across several fetches too.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>
#include <arpa/inet.h>
#include <atomic>
#include <mutex>
#include <netinet/in.h>
#include <ostream>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "body_text.h"
#include "compressed.h"
#include "gateway.h"
#include "stand_in_process.h"

namespace tavrin {
namespace {

constexpr char kSilentHost[] = "127.0.8.1";  // nothing ever listens here

// Sends the body as hex, so NUL and invalid UTF-8 bytes get through the option list unchanged.
QStringList bodyHex(const QByteArray &body)
{
    return {QStringLiteral("--body-hex"), QString::fromLatin1(body.toHex())};
}

// The bytes are sent exactly as given under the named encoding. A case must compress them itself,
// or leave them plain to test a mislabelled body.
QStringList encoded(const char *contentEncoding, const QByteArray &body)
{
    return bodyHex(body) + QStringList{QStringLiteral("--header"),
                                       QStringLiteral("Content-Encoding: ") +
                                           QLatin1String(contentEncoding)};
}

// A small cap, so that the cases can sit right at it.
constexpr int kSmallCap = 1000;

QByteArray filler(int size) { return QByteArray(size, 'x'); }

// The cap defaults to the program's own kReplyCapBytes. The expected body is the text after
// bodyText, and a failed fetch expects it empty.
struct FetchCase {
    const char *name;
    QStringList reply;
    bool ok;
    QByteArray body;
    int capBytes = kReplyCapBytes;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const FetchCase &c, std::ostream *out) { *out << c.name; }

class FetchPageTest : public ::testing::TestWithParam<FetchCase> {};

TEST_P(FetchPageTest, JudgesTheReplyAndCleansTheBody)
{
    const FetchCase &c = GetParam();
    StandInProcess server(c.reply);
    ASSERT_TRUE(server.listening());

    bool ok = false;
    QByteArray body;
    {
        // The timer starts when it is built, so connecting, sending and reading all share the one
        // bound.
        const pageFetch fetch = fetchPage(server.url(), QDeadlineTimer(kRequestTimeoutMs), c.capBytes);
        ok = fetch.ok;
        // Cleaning happens here, so bodies are cut at the first NUL and invalid bytes become
        // U+FFFD.
        body = bodyText(fetch.body);
    }
    // The body is a copy and outlives the network objects.
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(body, c.body);
    // One plain GET of the root: a redirect is never followed.
    EXPECT_EQ(server.requests(), QList<QByteArray>{"GET / HTTP/1.1"});
}

// The cap counts the body after inflation. At cap 1000, 1000 filler bytes are kept and 1001 fail,
// even when gzip shrinks them to far fewer bytes on the wire. An endless body fails once it passes
// the cap. In the first case the NUL sits at index 3, so only "abc" is left. Each case's name
// becomes the test suffix, so names must stay unique and use only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Replies, FetchPageTest,
    ::testing::Values(
        FetchCase{"NulEndsTheBodyAndHidesTheMarker",
                  bodyHex(QByteArray("abc\0DUZODIvudud", 15)), true, "abc"},
        FetchCase{"EmptyBodyIsASuccess", {}, true, ""},
        FetchCase{"InvalidUtf8BecomesReplacementCharacters", bodyHex("a\xff" "b\xc3"), true,
                  "a\xef\xbf\xbd" "b\xef\xbf\xbd"},
        FetchCase{"Utf8IsKept", bodyHex("\xe6\x89\xab\xe6\x8f\x8f"), true,
                  "\xe6\x89\xab\xe6\x8f\x8f"},
        FetchCase{"NotFoundWithTheMarkerFails",
                  {QStringLiteral("--status"), QStringLiteral("404"), QStringLiteral("--body"),
                   QStringLiteral("DUZODIvudud")},
                  false, ""},
        FetchCase{"BadRequestFails", {QStringLiteral("--status"), QStringLiteral("400")}, false,
                  ""},
        FetchCase{"ServerErrorFails", {QStringLiteral("--status"), QStringLiteral("500")}, false,
                  ""},
        FetchCase{"RedirectIsNotFollowed",
                  {QStringLiteral("--status"), QStringLiteral("302"), QStringLiteral("--header"),
                   QStringLiteral("Location: /elsewhere"), QStringLiteral("--body"),
                   QStringLiteral("moved")},
                  true, "moved"},
        FetchCase{"BodyAtTheCapIsKept", bodyHex(filler(kSmallCap)), true, filler(kSmallCap),
                  kSmallCap},
        FetchCase{"BodyPastTheCapFails", bodyHex(filler(kSmallCap + 1)), false, "", kSmallCap},
        FetchCase{"EndlessBodyFails",
                  {QStringLiteral("--endless"), QStringLiteral("--body"), QStringLiteral("<a>x</a>")},
                  false, "", kSmallCap},
        FetchCase{"InflatedBodyAtTheCapIsKept", encoded("gzip", compressed(filler(kSmallCap), kGzip)),
                  true, filler(kSmallCap), kSmallCap},
        FetchCase{"InflatedBodyPastTheCapFails",
                  encoded("gzip", compressed(filler(kSmallCap + 1), kGzip)), false, "", kSmallCap},
        FetchCase{"InflatedBodyIsCleanedAsAnyOther",
                  encoded("deflate", compressed(QByteArray("a\xff" "b\0hidden", 9), kZlib)), true,
                  "a\xef\xbf\xbd" "b"}),
    [](const ::testing::TestParamInfo<FetchCase> &info) { return std::string(info.param.name); });

// What a plain Qt request of the URL gets: Qt asks for gzip and inflates the
// body itself.
pageFetch qtFetch(const QString &url)
{
    QNetworkAccessManager manager;
    // Tolerant parsing lets the odd targets used below through, encoding what it can.
    QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(url, QUrl::TolerantMode)));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The loop runs until the reply finishes, which needs the QCoreApplication that main makes.
    loop.exec();
    pageFetch fetch;
    // Qt counts 4xx and 5xx replies as errors, so the body is read only on NoError.
    fetch.ok = reply->error() == QNetworkReply::NoError;
    if (fetch.ok)
        fetch.body = bodyText(reply->readAll());
    // The loop has already returned, so the reply is finished and no signal of it is still
    // pending.
    delete reply;
    return fetch;
}

TEST(FetchPage, InflatesCompressedBodiesAsQtDoesBarAStreamCutShortOrInMembers)
{
    // 40 bytes repeated 5000 times, plus six: 200,006 bytes, so the compressed stream spans many
    // deflate blocks.
    const QByteArray page = "<html>" + QByteArray("<tr><td>modem1</td><td>Started</td></tr>").repeated(5000);
    const QByteArray gzip = compressed(page, kGzip);
    QByteArray badChecksum = gzip;
    // In a gzip file the last eight bytes are the CRC-32 and then the length. Flipping one bit of
    // size-6 spoils only the checksum.
    badChecksum[badChecksum.size() - 6] = static_cast<char>(badChecksum.at(badChecksum.size() - 6) ^ 1);
    const struct {
        const char *name;
        QStringList reply;
    } sameAsQt[] = {
        {"gzip", encoded("gzip", gzip)},
        {"deflate with its zlib header", encoded("deflate", compressed(page, kZlib))},
        {"raw deflate", encoded("deflate", compressed(page, kRawDeflate))},
        {"gzip sent as deflate", encoded("deflate", gzip)},
        {"an encoding Qt does not know", encoded("x-gzip", gzip)},
        {"bytes after the stream", encoded("gzip", gzip + "trailing")},
        {"not compressed at all", encoded("gzip", "<html>plain</html>")},
        {"a wrong checksum", encoded("gzip", badChecksum)},
        {"empty", encoded("gzip", QByteArray())},
    };
    // Both fetches must agree on success and on the cleaned body. qtFetch has already applied
    // bodyText.
    for (const auto &c : sameAsQt) {
        SCOPED_TRACE(c.name);
        StandInProcess server(c.reply);
        ASSERT_TRUE(server.listening());
        const pageFetch expected = qtFetch(server.url());
        const pageFetch fetch = fetchPage(server.url(), QDeadlineTimer(kRequestTimeoutMs), kReplyCapBytes);
        EXPECT_EQ(fetch.ok, expected.ok);
        EXPECT_EQ(bodyText(fetch.body), expected.body);
    }

    // Qt reads the first member alone, and takes a stream that the body ends
    // before it does for the whole body; gzip -d reads every member, and a
    // stream cut short is a reply cut short.
    const struct {
        const char *name;
        QStringList reply;
        // qtOk is what Qt reports; ok and body are what fetchPage must give, with the body
        // compared raw.
        bool qtOk;
        bool ok;
        QByteArray body;
    } apartFromQt[] = {
        {"a second member", encoded("gzip", gzip + compressed("<p>more</p>", kGzip)), true, true,
         page + "<p>more</p>"},
        {"cut short", encoded("gzip", gzip.left(gzip.size() / 2)), true, false, QByteArray()},
    };
    for (const auto &c : apartFromQt) {
        SCOPED_TRACE(c.name);
        StandInProcess server(c.reply);
        ASSERT_TRUE(server.listening());
        EXPECT_EQ(qtFetch(server.url()).ok, c.qtOk);
        const pageFetch fetch = fetchPage(server.url(), QDeadlineTimer(kRequestTimeoutMs), kReplyCapBytes);
        EXPECT_EQ(fetch.ok, c.ok);
        EXPECT_EQ(fetch.body, c.body);
    }
}

// Records the head of every request that reaches it and answers each with an
// empty page. It serves from a thread of its own, since a fetch waits on its
// socket without running the caller's event loop.
class HeadRecorder {
public:
    // Port 0 from value-initialisation lets the kernel choose a free port, which getsockname reads
    // back. If any step fails, port stays 0, yet the serving thread still starts.
    HeadRecorder()
    {
        listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (bind(listener, reinterpret_cast<sockaddr *>(&address), size) == 0 && listen(listener, 8) == 0 &&
            getsockname(listener, reinterpret_cast<sockaddr *>(&address), &size) == 0)
            port = ntohs(address.sin_port);
        serving = std::thread([this] { serve(); });
    }
    // serve notices the flag within one 50 ms poll. The listener is closed only after the join, so
    // serve never polls a closed descriptor.
    ~HeadRecorder()
    {
        stopping = true;
        serving.join();
        close(listener);
    }

    QString url(const QString &target) const
    {
        // The target is appended unencoded; the client's own URL parsing decides what goes on the
        // wire.
        return QStringLiteral("http://127.0.0.1:%1").arg(port) + target;
    }
    // Hands over every head gathered since the last call and clears them. The lock is needed
    // because the serving thread appends.
    QByteArray take()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return std::exchange(received, QByteArray());
    }

private:
    // Connections are served one at a time. The head is read until a blank line, or until the peer
    // closes or fails, and the body of a GET is never read. Bytes after the blank line that came
    // in the same recv stay in the recorded head.
    void serve()
    {
        while (!stopping) {
            pollfd waiting{listener, POLLIN, 0};
            // The 50 ms timeout is what lets the loop see the stop flag.
            if (poll(&waiting, 1, 50) <= 0)
                continue;
            const int connection = accept(listener, nullptr, nullptr);
            if (connection < 0)
                continue;
            QByteArray head;
            char buffer[4096];
            while (!head.contains("\r\n\r\n")) {
                const ssize_t got = recv(connection, buffer, sizeof buffer, 0);
                if (got <= 0)
                    break;
                head.append(buffer, static_cast<int>(got));
            }
            {
                const std::lock_guard<std::mutex> lock(mutex);
                received += head;
            }
            // Each reply is an empty 200 with Connection: close, so the client never reuses the
            // connection.
            static const char reply[] = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            // sizeof reply - 1 leaves out the terminating NUL. MSG_NOSIGNAL stops a peer that has
            // already closed from raising SIGPIPE.
            send(connection, reply, sizeof reply - 1, MSG_NOSIGNAL);
            close(connection);
        }
    }

    int listener = -1;
    quint16 port = 0;
    // Written by the test's thread and read by serve, so it is atomic.
    std::atomic<bool> stopping{false};
    std::thread serving;
    std::mutex mutex;
    // Guarded by mutex.
    QByteArray received;
};

TEST(FetchPage, SendsTheRequestQtMakesOfTheUrlAlone)
{
    HeadRecorder recorder;
    // Paths and queries as the paths build them, and what tolerant parsing
    // has to encode or normalise.
    const QString targets[] = {
        QStringLiteral("/send?text=hi"),
        QString(),
        QStringLiteral("/read?password=a b&gateway=modem\u00e9&count="),
        QStringLiteral("/send?password=%zz%4&recipient=1,2&text=caf\u00e9 %0A\\n\U0001F600&encoding=U"),
        QStringLiteral("/send?text=a#b"),
        QStringLiteral("/x/../send?text=[]{}|^`\"<>"),
        QStringLiteral("/send?text=") + QString(5000, QLatin1Char('y')),
    };
    // Qt's request comes first and sets the expectation: fetchPage's head must match it byte for
    // byte, the order of header fields included.
    for (const QString &target : targets) {
        // The trace is cut to 60 characters, because one target is over 5000 long.
        SCOPED_TRACE(target.left(60).toStdString());
        qtFetch(recorder.url(target));
        const QByteArray expected = recorder.take();
        // Checks that even the empty target got a path of "/".
        ASSERT_TRUE(expected.startsWith("GET /")) << expected.constData();
        EXPECT_TRUE(fetchPage(recorder.url(target), QDeadlineTimer(kRequestTimeoutMs), kReplyCapBytes).ok);
        EXPECT_EQ(recorder.take(), expected);
    }
}

TEST(FetchPage, ARefusedConnectionFails)
{
    const pageFetch fetch = fetchPage(rootUrl(QLatin1String(kSilentHost), kGatewayPortText),
                                       QDeadlineTimer(kRequestTimeoutMs), kReplyCapBytes);
    EXPECT_FALSE(fetch.ok);
    EXPECT_TRUE(fetch.body.isEmpty());
}

// One server never answers. The other trickles 600 bytes at 50 ms each, so it is never idle for
// long, and only a bound on the whole fetch can end it.
TEST(FetchPage, TheBoundEndsServersThatNeverFinish)
{
    constexpr int kBoundMs = 300;
    // Far past the bound, for an emulated run on a loaded machine, and far
    // short of what the trickle takes.
    constexpr qint64 kGenerousMs = 15000;
    // 600 bytes at 50 ms each: never idle for long, done only after 30 s.
    const QStringList trickle{QStringLiteral("--body"), QString(600, QLatin1Char('x')),
                              QStringLiteral("--trickle"), QStringLiteral("0.05")};
    for (const QStringList &reply : {QStringList{QStringLiteral("--never")}, trickle}) {
        SCOPED_TRACE(reply.join(QLatin1Char(' ')).left(40).toStdString());
        StandInProcess server(reply);
        ASSERT_TRUE(server.listening());
        QElapsedTimer elapsed;
        elapsed.start();
        const pageFetch fetch = fetchPage(server.url(), QDeadlineTimer(kBoundMs), kReplyCapBytes);
        // Well above the 300 ms bound and well below the trickle's 30 s.
        EXPECT_LT(elapsed.elapsed(), kGenerousMs);
        EXPECT_FALSE(fetch.ok);
        EXPECT_TRUE(fetch.body.isEmpty());
    }
}

TEST(FetchPage, FetchesOfOneDeadlineEndTogether)
{
    constexpr int kBoundMs = 1000;
    StandInProcess server({QStringLiteral("--never")});
    ASSERT_TRUE(server.listening());
    const QDeadlineTimer deadline(kBoundMs);
    // Against a silent server, the first fetch uses up the whole shared second.
    EXPECT_FALSE(fetchPage(server.url(), deadline, kReplyCapBytes).ok);
    EXPECT_TRUE(deadline.hasExpired());
    // Nothing is left for the second: it fails without a request.
    EXPECT_FALSE(fetchPage(server.url("/read"), deadline, kReplyCapBytes).ok);
    // Proves the second fetch failed before sending anything.
    EXPECT_FALSE(server.requests().contains("GET /read HTTP/1.1"));
}

// No check is made: a leading zero stays, and an empty port leaves a bare colon.
TEST(RootUrl, JoinsHostAndPortTextsAsTheyAre)
{
    EXPECT_EQ(rootUrl(QStringLiteral("127.0.0.1"), QStringLiteral("8060")),
              QStringLiteral("http://127.0.0.1:8060"));
    EXPECT_EQ(rootUrl(QStringLiteral("127.0.0.1"), QStringLiteral("08060")),
              QStringLiteral("http://127.0.0.1:08060"));
    EXPECT_EQ(rootUrl(QStringLiteral("127.0.0.1"), QString()), QStringLiteral("http://127.0.0.1:"));
}

TEST(ProbeHost, ConnectsWhereAServerListens)
{
    // An empty option list: the server only has to accept connections.
    StandInProcess server({});
    ASSERT_TRUE(server.listening());
    {
        QTcpSocket socket;
        EXPECT_TRUE(probeHost(socket, QStringLiteral("127.0.0.1"), server.portNumber()));
        // The probe leaves the socket connected; the caller owns it.
        EXPECT_EQ(socket.state(), QAbstractSocket::ConnectedState);
    }
    // The socket was closed at the end of the block above, so the server has seen the whole
    // connection.
    EXPECT_TRUE(server.requests().isEmpty());  // a probe sends nothing
}

TEST(ProbeHost, FailsWhereNothingListens)
{
    QTcpSocket socket;
    EXPECT_FALSE(probeHost(socket, QLatin1String(kSilentHost), kGatewayPort));
}

TEST(ProbeHost, RefusesTextsThatAreNoAddressWithoutTrying)
{
    // An empty text, and a dotted quad with a trailing dot.
    for (const char *host : {"", "1.2.3.4."}) {
        QTcpSocket socket;
        int stateChanges = 0;
        QObject::connect(&socket, &QAbstractSocket::stateChanged, [&] { ++stateChanges; });
        EXPECT_FALSE(probeHost(socket, QString::fromUtf8(host), kGatewayPort)) << host;
        // No stateChanged signal means no connection was even tried.
        EXPECT_EQ(stateChanges, 0) << host;
    }
}

}  // namespace
}  // namespace tavrin
