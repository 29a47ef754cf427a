#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

class QUrl;

namespace tavrin {

// The most bytes the status lines and header fields of a reply may take, and
// the most a chunk-size line or the trailer may take. A reply past it fails
// at once; no gateway sends a head of more than a few hundred bytes.
inline constexpr int kReplyHeadCapBytes = 1024 * 1024;

// The GET request that Qt's network access makes of a URL, byte for byte:
// the request line with the URL's path and query as Qt encodes them, then
// Host, Connection, Accept-Encoding, Accept-Language and User-Agent.
QByteArray requestHead(const QUrl &url);

// The Accept-Language value Qt sends in a locale of this name ("C",
// "en_GB", "de_DE", ...).
QByteArray acceptLanguage(const QString &localeName);

// One HTTP/1.1 reply, read as its bytes arrive: status line and header fields
// (interim 1xx replies passed over), then the body by its framing: chunked, a
// Content-Length, or up to the close of the connection. A compressed body is
// inflated, and the body is held to capBytes, by a BodyDecoder. How the bytes
// are split when they are fed changes nothing.
class ReplyReader {
public:
    enum class State {
        Reading,
        Done,    // a reply with a status below 400, its body whole
        Failed,  // an error status, a malformed or cut-short reply, or a body past its cap
    };

    explicit ReplyReader(int capBytes);
    ~ReplyReader();
    ReplyReader(const ReplyReader &) = delete;
    ReplyReader &operator=(const ReplyReader &) = delete;

    // Takes the next bytes of the connection. Bytes after the reply are ignored.
    State feed(const char *data, int size);
    // The peer closed the connection: the end of a body that lasts until the
    // close, a reply cut short otherwise.
    State endOfInput();
    State state() const { return current; }

    // The body of a reply that is Done; the reader keeps nothing of it.
    QByteArray takeBody();

private:
    struct Parse;

    State fail();
    State finish();
    void takeLine(const QByteArray &line);
    void takeStatusLine(const QByteArray &line);
    void takeHeaderLine(const QByteArray &line);
    void startBody();
    void takeChunkSizeLine(const QByteArray &line);
    int takeBodyBytes(const char *data, int size);

    const int capBytes;
    State current = State::Reading;
    std::unique_ptr<Parse> parse;
};

}  // namespace tavrin
