#include "gateway.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpSocket>
#include <QUrl>
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <cstring>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

#include "http_framing.h"

namespace tavrin {

namespace {

// Nothing is ever read from a probe connection; should events be processed
// while it is open, a server that writes into it meets the kernel's window
// instead of the program's memory.
constexpr qint64 kProbeReadBufferBytes = 4096;

// What one read from a fetch's connection takes at most.
constexpr int kReceiveBytes = 64 * 1024;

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

// Waits up to waitMs (-1: without end) for events on the descriptor; true when
// one of them came. A signal that cuts the wait short does not end it.
bool awaitEvent(int descriptor, short events, int waitMs)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        pollfd watched{descriptor, events, 0};
        const int left = waitMs < 0 ? -1 : static_cast<int>(std::max<qint64>(0, waitMs - waited.elapsed()));
        const int ready = poll(&watched, 1, left);
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

// True when the connect started on descriptor succeeds within waitMs. Looks
// at the socket at least once, also when the run was kept off the processor
// for the whole wait (a busy or emulated machine): the handshake may well be
// done by then.
bool handshakeDone(int descriptor, int waitMs)
{
    if (!awaitEvent(descriptor, POLLOUT, waitMs))
        return false;
    int error = 0;
    socklen_t size = sizeof error;
    return getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

// What is left of the deadline in whole milliseconds, rounded up so that a
// wait never ends just before it; -1 for a deadline that never comes.
int millisecondsLeft(const QDeadlineTimer &deadline)
{
    const qint64 nanoseconds = deadline.remainingTimeNSecs();
    if (nanoseconds < 0)
        return -1;
    return static_cast<int>(std::min<qint64>(INT_MAX, (nanoseconds + 999999) / 1000000));
}

// Where a URL of ours points: a literal address and the port the URL names.
// Anything else is not tried, so that a fetch never starts a name lookup or
// goes to a port that the URL does not name.
struct Peer {
    QHostAddress address;
    quint16 port;
};

std::optional<Peer> peerOf(const QUrl &url)
{
    if (!url.isValid() || url.scheme() != QLatin1String("http") || url.port() < 0)
        return std::nullopt;
    const QHostAddress address(url.host());
    if (address.isNull())
        return std::nullopt;
    return Peer{address, static_cast<quint16>(url.port())};
}

bool sendAll(int descriptor, const QByteArray &bytes, const QDeadlineTimer &deadline)
{
    int sent = 0;
    while (sent < bytes.size()) {
        const ssize_t written = send(descriptor, bytes.constData() + sent,
                                     static_cast<size_t>(bytes.size() - sent), MSG_NOSIGNAL);
        if (written > 0) {
            sent += static_cast<int>(written);
            continue;
        }
        if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return false;
        if (deadline.hasExpired() || !awaitEvent(descriptor, POLLOUT, millisecondsLeft(deadline)))
            return false;
    }
    return true;
}

// Reads the reply off the connection until it is whole, fails, or the
// deadline passes (which fails it too).
ReplyReader::State receiveReply(int descriptor, ReplyReader &reader, const QDeadlineTimer &deadline)
{
    QByteArray buffer(kReceiveBytes, Qt::Uninitialized);
    while (reader.state() == ReplyReader::State::Reading) {
        const ssize_t received = recv(descriptor, buffer.data(), static_cast<size_t>(buffer.size()), 0);
        if (received > 0) {
            reader.feed(buffer.constData(), static_cast<int>(received));
            continue;
        }
        if (received == 0)
            return reader.endOfInput();
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return ReplyReader::State::Failed;
        if (deadline.hasExpired() || !awaitEvent(descriptor, POLLIN, millisecondsLeft(deadline)))
            return ReplyReader::State::Failed;
    }
    return reader.state();
}

}  // namespace

Connection::Connection(Connection &&other) noexcept : descriptor(std::exchange(other.descriptor, -1)) {}

Connection &Connection::operator=(Connection &&other) noexcept
{
    if (this != &other) {
        if (descriptor >= 0)
            close(descriptor);
        descriptor = std::exchange(other.descriptor, -1);
    }
    return *this;
}

Connection::~Connection()
{
    if (descriptor >= 0)
        close(descriptor);
}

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
    const int left = static_cast<int>(std::max<qint64>(0, kProbeWaitMs - waited.elapsed()));
    // The socket takes the connection over and closes it when it ends.
    if (handshakeDone(descriptor, left) &&
        socket.setSocketDescriptor(descriptor, QAbstractSocket::ConnectedState)) {
        socket.setReadBufferSize(kProbeReadBufferBytes);
        return true;
    }
    close(descriptor);
    return false;
}

bool probeGatewayPort(const QByteArray &host)
{
    QTcpSocket socket;
    return probeHost(socket, QString::fromUtf8(host), kGatewayPort);
}

pageFetch fetchPage(const QString &url, QDeadlineTimer deadline, int capBytes)
{
    pageFetch fetch;
    if (deadline.hasExpired())
        return fetch;
    const QUrl parsed(url, QUrl::TolerantMode);
    const std::optional<Peer> peer = peerOf(parsed);
    if (!peer)
        return fetch;
    fetch.connection = Connection(startConnect(peer->address, peer->port));
    const int descriptor = fetch.connection.get();
    if (descriptor < 0 || !handshakeDone(descriptor, millisecondsLeft(deadline)) ||
        !sendAll(descriptor, requestHead(parsed), deadline))
        return fetch;
    ReplyReader reader(capBytes);
    fetch.ok = receiveReply(descriptor, reader, deadline) == ReplyReader::State::Done;
    fetch.body = reader.takeBody();
    return fetch;
}

QString rootUrl(const QString &host, const QString &port)
{
    return QStringLiteral("http://") + host + QLatin1Char(':') + port;
}

}  // namespace tavrin
