#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <ostream>

#include "compressed.h"
#include "gateway.h"
#include "stand_in_process.h"

namespace tavrin {
namespace {

constexpr char kSilentHost[] = "127.0.8.1";  // nothing ever listens here

QStringList bodyHex(const QByteArray &body)
{
    return {QStringLiteral("--body-hex"), QString::fromLatin1(body.toHex())};
}

QStringList encoded(const char *contentEncoding, const QByteArray &body)
{
    return bodyHex(body) + QStringList{QStringLiteral("--header"),
                                       QStringLiteral("Content-Encoding: ") +
                                           QLatin1String(contentEncoding)};
}

// A small cap, so that the cases can sit right at it.
constexpr int kSmallCap = 1000;

QByteArray filler(int size) { return QByteArray(size, 'x'); }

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
        const pageFetch fetch = fetchPage(server.url(), QDeadlineTimer(kRequestTimeoutMs), c.capBytes);
        ok = fetch.ok;
        body = fetch.body;
    }
    // The body is a copy and outlives the network objects.
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(body, c.body);
    // One plain GET of the root: a redirect is never followed.
    EXPECT_EQ(server.requests(), QList<QByteArray>{"GET / HTTP/1.1"});
}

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
    QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(url, QUrl::TolerantMode)));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    pageFetch fetch;
    fetch.ok = reply->error() == QNetworkReply::NoError;
    if (fetch.ok)
        fetch.body = bodyText(reply->readAll());
    delete reply;
    return fetch;
}

TEST(FetchPage, InflatesCompressedBodiesAsQtDoes)
{
    const QByteArray page = "<html>" + QByteArray("<tr><td>modem1</td><td>Started</td></tr>").repeated(5000);
    const QByteArray gzip = compressed(page, kGzip);
    QByteArray badChecksum = gzip;
    badChecksum[badChecksum.size() - 6] = static_cast<char>(badChecksum.at(badChecksum.size() - 6) ^ 1);
    const struct {
        const char *name;
        QStringList reply;
    } cases[] = {
        {"gzip", encoded("gzip", gzip)},
        {"deflate with its zlib header", encoded("deflate", compressed(page, kZlib))},
        {"raw deflate", encoded("deflate", compressed(page, kRawDeflate))},
        {"gzip sent as deflate", encoded("deflate", gzip)},
        {"an encoding Qt does not know", encoded("x-gzip", gzip)},
        {"bytes after the stream", encoded("gzip", gzip + "trailing")},
        {"a second member", encoded("gzip", gzip + compressed("more", kGzip))},
        {"not compressed at all", encoded("gzip", "<html>plain</html>")},
        {"a wrong checksum", encoded("gzip", badChecksum)},
        {"empty", encoded("gzip", QByteArray())},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        StandInProcess server(c.reply);
        ASSERT_TRUE(server.listening());
        const pageFetch expected = qtFetch(server.url());
        const pageFetch fetch = fetchPage(server.url(), QDeadlineTimer(kRequestTimeoutMs), kReplyCapBytes);
        EXPECT_EQ(fetch.ok, expected.ok);
        EXPECT_EQ(fetch.body, expected.body);
    }

    // Cut short, Qt loses what zlib still holds when the input runs out; the
    // fetch keeps all that the bytes give.
    StandInProcess server(encoded("gzip", gzip.left(gzip.size() / 2)));
    ASSERT_TRUE(server.listening());
    const pageFetch expected = qtFetch(server.url());
    const pageFetch fetch = fetchPage(server.url(), QDeadlineTimer(kRequestTimeoutMs), kReplyCapBytes);
    ASSERT_TRUE(expected.ok);
    EXPECT_TRUE(fetch.ok);
    EXPECT_TRUE(fetch.body.startsWith(expected.body));
    EXPECT_TRUE(page.startsWith(fetch.body));
}

// The head of the first request that reaches the server; each is answered
// with an empty page.
class HeadRecorder {
public:
    HeadRecorder()
    {
        server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            QTcpSocket *socket = server.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, [this, socket] {
                received += socket->readAll();
                if (received.contains("\r\n\r\n"))
                    socket->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            });
        });
    }

    QString url() const { return QStringLiteral("http://127.0.0.1:%1/send?text=hi").arg(server.serverPort()); }
    QByteArray take() { return std::exchange(received, QByteArray()); }

private:
    QTcpServer server;
    QByteArray received;
};

TEST(FetchPage, SendsTheRequestQtMakesOfTheUrlAlone)
{
    HeadRecorder recorder;
    qtFetch(recorder.url());
    const QByteArray expected = recorder.take();
    ASSERT_TRUE(expected.startsWith("GET /send?text=hi HTTP/1.1\r\n")) << expected.constData();
    EXPECT_TRUE(fetchPage(recorder.url(), QDeadlineTimer(kRequestTimeoutMs), kReplyCapBytes).ok);
    EXPECT_EQ(recorder.take(), expected);
}

TEST(FetchPage, ARefusedConnectionFails)
{
    const pageFetch fetch = fetchPage(rootUrl(QLatin1String(kSilentHost), kGatewayPortText),
                                       QDeadlineTimer(kRequestTimeoutMs), kReplyCapBytes);
    EXPECT_FALSE(fetch.ok);
    EXPECT_TRUE(fetch.body.isEmpty());
}

TEST(FetchPage, TheBoundEndsServersThatNeverFinish)
{
    constexpr int kBoundMs = 300;
    constexpr qint64 kGenerousMs = 5000;
    // 200 bytes at 50 ms each: never idle for long, done only after 10 s.
    const QStringList trickle{QStringLiteral("--body"), QString(200, QLatin1Char('x')),
                              QStringLiteral("--trickle"), QStringLiteral("0.05")};
    for (const QStringList &reply : {QStringList{QStringLiteral("--never")}, trickle}) {
        SCOPED_TRACE(reply.join(QLatin1Char(' ')).left(40).toStdString());
        StandInProcess server(reply);
        ASSERT_TRUE(server.listening());
        // Should the bound fail, hanging up still ends the fetch, late.
        QTimer rescue;
        rescue.setSingleShot(true);
        QObject::connect(&rescue, &QTimer::timeout, [&server] { server.hangUp(); });
        rescue.start(2 * kGenerousMs);
        QElapsedTimer elapsed;
        elapsed.start();
        const pageFetch fetch = fetchPage(server.url(), QDeadlineTimer(kBoundMs), kReplyCapBytes);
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
    EXPECT_FALSE(fetchPage(server.url(), deadline, kReplyCapBytes).ok);
    EXPECT_TRUE(deadline.hasExpired());
    // Nothing is left for the second: it fails without a request.
    EXPECT_FALSE(fetchPage(server.url("/read"), deadline, kReplyCapBytes).ok);
    EXPECT_FALSE(server.requests().contains("GET /read HTTP/1.1"));
}

TEST(BodyText, CutsAtTheFirstNulAndRepairsUtf8)
{
    const struct {
        QByteArray raw;
        QByteArray text;
    } cases[] = {
        {QByteArray("\0abc", 4), ""},
        {QByteArray("ab\0c\0", 5), "ab"},
        {"plain <b>", "plain <b>"},
        {QByteArray("\xff\0\xff", 3), "\xef\xbf\xbd"},
        // The decoding drops one leading byte order mark, and only one.
        {"\xef\xbb\xbf" "DUZODIvudud", "DUZODIvudud"},
        {"\xef\xbb\xbf\xef\xbb\xbf\xffK", "\xef\xbb\xbf\xef\xbf\xbdK"},
        {"x\xef\xbb\xbf", "x\xef\xbb\xbf"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(bodyText(c.raw), c.text) << c.raw.toHex().constData();
}

// Bytes from an alphabet of the bytes UTF-8 decoding turns on: leads of each
// length, continuation bytes at the edges of their ranges, the byte order
// mark's, and bytes that are never valid.
QByteArray utf8Mix(int size)
{
    static const char alphabet[] = "a\x80\xbf\xbb\xa0\x8f\x90\xc3\xc1\xe0\xed\xef\xf0\xf4\xf5\xff";
    QByteArray bytes;
    quint32 state = 12345;
    while (bytes.size() < size) {
        state = state * 1103515245u + 12345u;
        bytes += alphabet[(state >> 16) % (sizeof alphabet - 1)];
    }
    return bytes;
}

TEST(BodyText, GivesWhatDecodingTheWholeBodyGivesForEveryPieceSize)
{
    const QByteArray cases[] = {
        "\xef\xbb\xbf" "abc",                 // the mark that is dropped, at the start
        "a\xef\xbb\xbf" "b\xef\xbb\xbf",        // and kept elsewhere
        "\xff\xef\xbb\xbf\x80\x80\x80\xef\xbb\xbf",
        "\xef\xbb\xbf\xef\xbb\xbf\xef\xbb\xbf",
        "\x80\x80\x80\x80\x80\x80\x80\x80x",    // a long run of continuation bytes
        "\xf0\x9f\x98\x80\xf0\x9f\x98",        // a four-byte character, then one cut short
        "\xe6\x89\xab\xe6\x8f\x8f\xe0\x80\xaf\xed\xa0\x80\xf4\x90\x80\x80",
        "ab\xc3",
        utf8Mix(4000),
        "\xef\xbb\xbf" + utf8Mix(1000),
    };
    for (const QByteArray &raw : cases) {
        const QByteArray whole = QString::fromUtf8(raw).toUtf8();
        for (int piece = 1; piece <= 7; ++piece)
            EXPECT_EQ(bodyText(raw, piece), whole) << "pieces of " << piece << ": " << raw.left(40).toHex().constData();
    }
}

TEST(RootUrl, JoinsHostAndPortTextsAsTheyAre)
{
    EXPECT_EQ(rootUrl(QStringLiteral("127.0.0.1"), QStringLiteral("8060")),
              QStringLiteral("http://127.0.0.1:8060"));
    EXPECT_EQ(rootUrl(QStringLiteral("127.0.0.1"), QStringLiteral("08060")),
              QStringLiteral("http://127.0.0.1:08060"));
    EXPECT_EQ(rootUrl(QStringLiteral("127.0.0.1"), QString()), QStringLiteral("http://127.0.0.1:"));
}

TEST(ServerMarker, FoundAnywhereButOnlyInItsOwnCase)
{
    for (const char *body : {"DUZODIvudud", "<title>DUZODIvudud</title>", "xxDUZODIvudud",
                             "DUZODIvududDUZODIvudud"})
        EXPECT_TRUE(hasServerMarker(body)) << body;
    for (const char *body : {"", "duzodivudud", "DUZODIVUDUD", "DUZODIvudu", "DUZODI vudud"})
        EXPECT_FALSE(hasServerMarker(body)) << body;
}

TEST(ProbeHost, ConnectsWhereAServerListens)
{
    StandInProcess server({});
    ASSERT_TRUE(server.listening());
    {
        QTcpSocket socket;
        EXPECT_TRUE(probeHost(socket, QStringLiteral("127.0.0.1"), server.portNumber()));
        EXPECT_EQ(socket.state(), QAbstractSocket::ConnectedState);
    }
    EXPECT_TRUE(server.requests().isEmpty());  // a probe sends nothing
}

TEST(ProbeHost, FailsWhereNothingListens)
{
    QTcpSocket socket;
    EXPECT_FALSE(probeHost(socket, QLatin1String(kSilentHost), kGatewayPort));
}

TEST(ProbeHost, RefusesTextsThatAreNoAddressWithoutTrying)
{
    for (const char *host : {"", "1.2.3.4."}) {
        QTcpSocket socket;
        int stateChanges = 0;
        QObject::connect(&socket, &QAbstractSocket::stateChanged, [&] { ++stateChanges; });
        EXPECT_FALSE(probeHost(socket, QString::fromUtf8(host), kGatewayPort)) << host;
        EXPECT_EQ(stateChanges, 0) << host;
    }
}

}  // namespace
}  // namespace tavrin
