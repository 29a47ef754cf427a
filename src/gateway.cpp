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
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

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

pageFetch::pageFetch() = default;

pageFetch::pageFetch(pageFetch &&other) noexcept
    : ok(other.ok), body(std::move(other.body)), manager(std::move(other.manager)), reply(other.reply)
{
    other.reply = nullptr;
}

pageFetch::~pageFetch() { end(); }

void pageFetch::end()
{
    if (reply) {
        reply->deleteLater();
        reply = nullptr;
    }
    manager.reset();  // the reply is its child and goes with it
}

pageFetch fetchPage(const QString &url, int timeoutMs)
{
    pageFetch fetch;
    fetch.manager = std::make_unique<QNetworkAccessManager>();
    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    fetch.reply = fetch.manager->get(request);

    QEventLoop loop;
    QObject::connect(fetch.reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Measured from the start of the request, so a server that trickles
    // its reply cannot hold the run either.
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, fetch.reply, &QNetworkReply::abort);
    deadline.start(timeoutMs);
    if (!fetch.reply->isFinished())
        loop.exec();
    deadline.stop();

    fetch.ok = fetch.reply->isFinished() && fetch.reply->error() == QNetworkReply::NoError;
    if (fetch.ok)
        fetch.body = bodyText(fetch.reply->readAll());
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

}  // namespace

QByteArray bodyText(const QByteArray &raw)
{
    const int nul = raw.indexOf('\0');
    const QByteArray beforeNul = nul < 0 ? raw : raw.left(nul);
    // Such text comes back from the round trip unchanged, except for a
    // leading byte order mark, which the decoding drops.
    if (!beforeNul.startsWith("\xEF\xBB\xBF") && isWellFormedUtf8(beforeNul))
        return beforeNul;
    return QString::fromUtf8(beforeNul).toUtf8();
}

QString rootUrl(const QString &host, const QString &port)
{
    return QStringLiteral("http://") + host + QLatin1Char(':') + port;
}

bool hasServerMarker(const QByteArray &body) { return body.contains(kServerMarker); }

}  // namespace tavrin
