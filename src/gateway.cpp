#include "gateway.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "body_decoder.h"

namespace tavrin {

namespace {

// A non-blocking socket with its connect to address:port started; -1 when
// that already failed.
int startConnect(const QHostAddress &address, quint16 port)
{
    sockaddr_storage peer{};
    socklen_t length = 0;
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        auto *v4 = reinterpret_cast<sockaddr_in *>(&peer);
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        v4->sin_addr.s_addr = htonl(address.toIPv4Address());
        length = sizeof *v4;
    } else {
        auto *v6 = reinterpret_cast<sockaddr_in6 *>(&peer);
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::memcpy(&v6->sin6_addr, &bytes, sizeof bytes);
        v6->sin6_scope_id = address.scopeId().toUInt();
        length = sizeof *v6;
    }
    const int descriptor = socket(peer.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (descriptor < 0)
        return -1;
    if (connect(descriptor, reinterpret_cast<const sockaddr *>(&peer), length) != 0 &&
        errno != EINPROGRESS) {
        close(descriptor);
        return -1;
    }
    return descriptor;
}

// True when the handshake on descriptor succeeds within what is left of the
// wait. Looks at the socket at least once, also when the run was kept off
// the processor for the whole wait (a busy or emulated machine): the
// handshake may well be done by then.
bool handshakeDone(int descriptor, const QElapsedTimer &waited)
{
    pollfd handshake{descriptor, POLLOUT, 0};
    const int left = static_cast<int>(std::max<qint64>(0, kProbeWaitMs - waited.elapsed()));
    if (poll(&handshake, 1, left) <= 0)
        return false;
    int error = 0;
    socklen_t size = sizeof error;
    return getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

// How much of a reply Qt may hold that the fetch has not taken yet, so that
// Qt's network thread cannot read far ahead of the cap check.
constexpr qint64 kReadBufferBytes = 1024 * 1024;

// The decoded form of a piece, twice its size or less, is a trifle beside a
// large body.
constexpr int kCleaningPieceBytes = 1024 * 1024;

}  // namespace

bool probeHost(QTcpSocket &socket, const QString &host, quint16 port)
{
    // Anything Qt would hand to the resolver fails here: a lookup would leave
    // the machine and, before the application object exists, make Qt warn.
    const QHostAddress address(host);
    if (address.isNull())
        return false;
    QElapsedTimer waited;
    waited.start();
    const int descriptor = startConnect(address, port);
    if (descriptor < 0)
        return false;
    // The socket takes the connection over and closes it when it ends.
    if (handshakeDone(descriptor, waited) &&
        socket.setSocketDescriptor(descriptor, QAbstractSocket::ConnectedState))
        return true;
    close(descriptor);
    return false;
}

bool probeGatewayPort(const QByteArray &host)
{
    QTcpSocket socket;
    return probeHost(socket, QString::fromUtf8(host), kGatewayPort);
}

namespace {

// The request Qt makes of the URL alone, byte for byte. Naming the two headers
// that Qt adds first keeps their order and keeps Qt from inflating a compressed
// body itself: it would inflate all it has read in one piece, however large.
QNetworkRequest plainRequest(const QString &url)
{
    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    request.setRawHeader("Connection", "Keep-Alive");
    request.setRawHeader("Accept-Encoding", "gzip, deflate");
    return request;
}

}  // namespace

pageFetch fetchPage(const QString &url, QDeadlineTimer deadline, int capBytes)
{
    pageFetch fetch;
    if (deadline.hasExpired())
        return fetch;
    fetch.manager = std::make_unique<QNetworkAccessManager>();
    fetch.reply.reset(fetch.manager->get(plainRequest(url)));
    fetch.reply->setReadBufferSize(kReadBufferBytes);

    // Made at the first bytes, once the headers are known.
    std::optional<BodyDecoder> decoder;
    // Taken as it arrives, so that a reply past the cap is never held whole.
    const auto take = [&fetch, &decoder, capBytes] {
        if (!decoder)
            decoder.emplace(isCompressedEncoding(fetch.reply->rawHeader("Content-Encoding")), capBytes);
        if (decoder->feed(fetch.reply->readAll()) != BodyDecoder::State::Reading)
            fetch.reply->abort();
    };

    QEventLoop loop;
    QObject::connect(fetch.reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(fetch.reply.get(), &QIODevice::readyRead, &loop, take);
    // Not an idle timeout: a server that trickles its reply cannot hold the
    // run past the deadline either. A coarse timer could fire before the
    // deadline and leave a later fetch of the same deadline a moment.
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, fetch.reply.get(), &QNetworkReply::abort);
    timer.start(static_cast<int>(deadline.remainingTime()));
    if (!fetch.reply->isFinished())
        loop.exec();
    timer.stop();
    // An aborted reply is closed and holds nothing more.
    if (fetch.reply->isOpen())
        take();

    fetch.ok = decoder && decoder->state() == BodyDecoder::State::Reading &&
               fetch.reply->isFinished() && fetch.reply->error() == QNetworkReply::NoError;
    if (fetch.ok)
        fetch.body = bodyText(decoder->takeBody());
    return fetch;
}

namespace {

// Well-formed UTF-8 as RFC 3629 defines it: no overlong forms, no
// surrogates, nothing above U+10FFFF.
bool isWellFormedUtf8(const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const int n = bytes.size();
    int i = 0;
    while (i < n) {
        const unsigned lead = p[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        int length = 0;
        unsigned low = 0x80;
        unsigned high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            low = lead == 0xE0 ? 0xA0 : low;
            high = lead == 0xED ? 0x9F : high;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            low = lead == 0xF0 ? 0x90 : low;
            high = lead == 0xF4 ? 0x8F : high;
        } else {
            return false;
        }
        if (n - i < length || p[i + 1] < low || p[i + 1] > high)
            return false;
        for (int k = 2; k < length; ++k) {
            if (p[i + k] < 0x80 || p[i + k] > 0xBF)
                return false;
        }
        i += length;
    }
    return true;
}

bool isContinuationByte(const QByteArray &bytes, int at)
{
    return (static_cast<unsigned char>(bytes.at(at)) & 0xC0) == 0x80;
}

bool startsByteOrderMark(const QByteArray &bytes, int at)
{
    return bytes.size() - at >= 3 && bytes.at(at) == '\xEF' && bytes.at(at + 1) == '\xBB' &&
           bytes.at(at + 2) == '\xBF';
}

// Whether the decoding may start afresh at index `at` (0 < at < size) and give
// what it gives there in the middle of the bytes: no sequence that starts
// before `at` can reach it (it holds no continuation byte, or the three bytes
// before it all do), and no byte order mark starts there, which the decoding
// drops at its start only.
bool isCleanCut(const QByteArray &bytes, int at)
{
    if (startsByteOrderMark(bytes, at))
        return false;
    if (!isContinuationByte(bytes, at))
        return true;
    return at >= 3 && isContinuationByte(bytes, at - 1) && isContinuationByte(bytes, at - 2) &&
           isContinuationByte(bytes, at - 3);
}

// Where the piece that starts at `start` ends: the first clean cut at least
// pieceBytes on, or the end.
int pieceEnd(const QByteArray &bytes, int start, int pieceBytes)
{
    const int n = bytes.size();
    if (n - start <= pieceBytes)
        return n;
    int end = start + qMax(pieceBytes, 1);
    while (end < n && !isCleanCut(bytes, end))
        ++end;
    return end;
}

}  // namespace

QByteArray bodyText(QByteArray raw, int pieceBytes)
{
    const int nul = raw.indexOf('\0');
    if (nul >= 0)
        raw.truncate(nul);
    // Such text comes back from the round trip unchanged, except for a
    // leading byte order mark, which the decoding drops.
    if (!raw.startsWith("\xEF\xBB\xBF") && isWellFormedUtf8(raw))
        return raw;
    QByteArray text;
    for (int start = 0; start < raw.size();) {
        const int end = pieceEnd(raw, start, pieceBytes);
        text += QString::fromUtf8(raw.constData() + start, end - start).toUtf8();
        start = end;
    }
    return text;
}

QByteArray bodyText(QByteArray raw) { return bodyText(std::move(raw), kCleaningPieceBytes); }

QString rootUrl(const QString &host, const QString &port)
{
    return QStringLiteral("http://") + host + QLatin1Char(':') + port;
}

bool hasServerMarker(const QByteArray &body) { return body.contains(kServerMarker); }

}  // namespace tavrin
