#pragma once

#include <QByteArray>
#include <memory>

namespace tavrin {

// Whether a Content-Encoding value names a compression that Qt would undo on
// its own: "gzip" or "deflate", in any case, and nothing else.
bool isCompressedEncoding(const QByteArray &contentEncoding);

// A reply body as it arrives, held up to a cap. A compressed body is inflated:
// gzip (every member in turn, as gzip -d reads them), or deflate with or
// without its zlib wrapping; bytes after the end of the stream are ignored,
// and a stream that is broken, or that the body ends before it does, fails.
// It goes a bounded step at a time, so that a few compressed bytes can never
// grow far past the cap. However the bytes are split when they are fed, the
// outcome is the same.
class BodyDecoder {
public:
    enum class State { Reading, Failed, TooLarge };

    BodyDecoder(bool compressed, int capBytes);
    ~BodyDecoder();
    BodyDecoder(const BodyDecoder &) = delete;
    BodyDecoder &operator=(const BodyDecoder &) = delete;

    // Takes the next bytes of the reply. Once the state is no longer Reading,
    // it stays so, and the body is dropped.
    State feed(const char *data, int size);
    State feed(const QByteArray &bytes) { return feed(bytes.constData(), bytes.size()); }
    // The body has ended: a compressed stream that has not ended yet fails.
    State finish();
    // Makes room at once for a body that is to come in this many bytes, as far
    // as its cap allows, so that it does not grow a piece at a time.
    void expect(qint64 bytes);
    State state() const { return current; }

    // The body taken so far; the decoder keeps nothing of it.
    QByteArray takeBody();

private:
    struct Inflater;

    State inflateInto(const char *data, int size);
    int inflateSome(const char *data, int size);
    State fail(State why);

    const int capBytes;
    State current = State::Reading;
    QByteArray body;
    std::unique_ptr<Inflater> inflater;  // none for a body that is not compressed
};

}  // namespace tavrin
