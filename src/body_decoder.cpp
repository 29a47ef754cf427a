#include "body_decoder.h"

#include <QtGlobal>
#include <utility>
#include <zlib.h>

namespace tavrin {

namespace {

// The most a single inflate step writes: what a body may exceed its cap by
// before the step that crossed it is noticed, at most.
constexpr int kInflateStepBytes = 64 * 1024;

// What zlib needs to tell a gzip or zlib header from raw deflate data.
constexpr int kHeaderBytes = 2;

// zlib's window bits for each form of stream.
constexpr int kGzipBits = MAX_WBITS + 16;
constexpr int kZlibBits = MAX_WBITS;
constexpr int kRawDeflateBits = -MAX_WBITS;

// The form the first two bytes name, judged as zlib judges a header: a body
// that Qt would find to be neither gzip nor zlib it reads again as raw deflate.
int windowBitsFor(unsigned char first, unsigned char second)
{
    if (first == 0x1F && second == 0x8B)
        return kGzipBits;
    const bool isZlibHeader = (first * 256 + second) % 31 == 0 && (first & 0x0F) == Z_DEFLATED &&
                              (first >> 4) + 8 <= MAX_WBITS;
    return isZlibHeader ? kZlibBits : kRawDeflateBits;
}

}  // namespace

bool isCompressedEncoding(const QByteArray &contentEncoding)
{
    return qstricmp(contentEncoding.constData(), "gzip") == 0 ||
           qstricmp(contentEncoding.constData(), "deflate") == 0;
}

struct BodyDecoder::Inflater {
    z_stream stream{};
    bool started = false;
    bool ended = false;
    QByteArray head;  // the first bytes, until the form of the stream is known

    ~Inflater()
    {
        if (started)
            inflateEnd(&stream);
    }
};

BodyDecoder::BodyDecoder(bool compressed, int capBytes) : capBytes(capBytes)
{
    if (compressed)
        inflater = std::make_unique<Inflater>();
}

BodyDecoder::~BodyDecoder() = default;

BodyDecoder::State BodyDecoder::feed(const QByteArray &bytes)
{
    if (current != State::Reading)
        return current;
    if (inflater)
        return inflateInto(bytes);
    if (bytes.size() > capBytes - body.size())
        return fail(State::TooLarge);
    body.append(bytes);
    return current;
}

BodyDecoder::State BodyDecoder::inflateInto(const QByteArray &bytes)
{
    Inflater &in = *inflater;
    if (in.ended)
        return current;  // what follows the stream is ignored
    QByteArray input = bytes;
    if (!in.started) {
        in.head.append(bytes);
        if (in.head.size() < kHeaderBytes)
            return current;
        const int bits = windowBitsFor(static_cast<unsigned char>(in.head.at(0)),
                                       static_cast<unsigned char>(in.head.at(1)));
        if (inflateInit2(&in.stream, bits) != Z_OK)
            return fail(State::Failed);
        in.started = true;
        input = std::exchange(in.head, QByteArray());
    }
    z_stream &stream = in.stream;
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input.constData()));
    stream.avail_in = static_cast<uInt>(input.size());
    // Also once the input is used up while the last step filled its room:
    // zlib may still hold output for it.
    bool roomFilled = false;
    while (stream.avail_in > 0 || roomFilled) {
        // One byte past the cap is enough to know that the body is too large.
        const int room = qMin(kInflateStepBytes, capBytes - body.size() + 1);
        const int before = body.size();
        body.resize(before + room);
        stream.next_out = reinterpret_cast<Bytef *>(body.data() + before);
        stream.avail_out = static_cast<uInt>(room);
        const int result = inflate(&stream, Z_NO_FLUSH);
        body.resize(before + room - static_cast<int>(stream.avail_out));
        roomFilled = stream.avail_out == 0;
        if (body.size() > capBytes)
            return fail(State::TooLarge);
        if (result == Z_STREAM_END) {
            in.ended = true;
            break;
        }
        if (result == Z_BUF_ERROR)
            break;  // no output was pending after all
        if (result != Z_OK)
            return fail(State::Failed);
    }
    return current;
}

BodyDecoder::State BodyDecoder::fail(State why)
{
    current = why;
    body = QByteArray();
    return current;
}

QByteArray BodyDecoder::takeBody() { return std::exchange(body, QByteArray()); }

}  // namespace tavrin
