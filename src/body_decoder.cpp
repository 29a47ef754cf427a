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

bool isGzipMagic(unsigned char first, unsigned char second) { return first == 0x1F && second == 0x8B; }

// The form the first two bytes name, judged as zlib judges a header: a body
// that Qt would find to be neither gzip nor zlib it reads again as raw deflate.
int windowBitsFor(unsigned char first, unsigned char second)
{
    if (isGzipMagic(first, second))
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
    bool gzip = false;      // members may follow one another
    bool between = false;   // a gzip member has ended; another may follow
    bool ended = false;     // the stream has ended: what follows is ignored
    QByteArray head;        // bytes held until there are enough to judge a header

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

BodyDecoder::State BodyDecoder::feed(const char *data, int size)
{
    if (current != State::Reading)
        return current;
    if (inflater)
        return inflateInto(data, size);
    if (size > capBytes - body.size())
        return fail(State::TooLarge);
    body.append(data, size);
    return current;
}

BodyDecoder::State BodyDecoder::inflateInto(const char *data, int size)
{
    Inflater &in = *inflater;
    QByteArray joined;
    if (!in.head.isEmpty()) {
        joined = std::exchange(in.head, QByteArray()) + QByteArray(data, size);
        data = joined.constData();
        size = joined.size();
    }
    while (size > 0 && current == State::Reading && !in.ended) {
        if (!in.started || in.between) {
            if (size < kHeaderBytes) {
                in.head = QByteArray(data, size);
                break;
            }
            const auto first = static_cast<unsigned char>(data[0]);
            const auto second = static_cast<unsigned char>(data[1]);
            if (!in.started) {
                const int bits = windowBitsFor(first, second);
                if (inflateInit2(&in.stream, bits) != Z_OK)
                    return fail(State::Failed);
                in.started = true;
                in.gzip = bits == kGzipBits;
            } else if (isGzipMagic(first, second)) {
                if (inflateReset(&in.stream) != Z_OK)
                    return fail(State::Failed);
                in.between = false;
            } else {
                in.ended = true;  // what follows the last member is ignored, as gzip -d does
                break;
            }
        }
        const int used = inflateSome(data, size);
        data += used;
        size -= used;
    }
    return current;
}

int BodyDecoder::inflateSome(const char *data, int size)
{
    Inflater &in = *inflater;
    z_stream &stream = in.stream;
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
    stream.avail_in = static_cast<uInt>(size);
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
        if (body.size() > capBytes) {
            fail(State::TooLarge);
            break;
        }
        if (result == Z_STREAM_END) {
            (in.gzip ? in.between : in.ended) = true;
            break;
        }
        if (result == Z_BUF_ERROR)
            break;  // no output was pending after all
        if (result != Z_OK) {
            fail(State::Failed);
            break;
        }
    }
    return size - static_cast<int>(stream.avail_in);
}

void BodyDecoder::expect(qint64 bytes)
{
    // The inflated size of a compressed body is not known from its length.
    if (!inflater)
        body.reserve(static_cast<int>(qMin<qint64>(bytes, capBytes)));
}

BodyDecoder::State BodyDecoder::finish()
{
    if (current != State::Reading || !inflater)
        return current;
    const Inflater &in = *inflater;
    // No byte at all is an empty body; anything else must have ended its stream.
    const bool whole = in.ended || in.between || (!in.started && in.head.isEmpty());
    return whole ? current : fail(State::Failed);
}

BodyDecoder::State BodyDecoder::fail(State why)
{
    current = why;
    body = QByteArray();
    return current;
}

QByteArray BodyDecoder::takeBody() { return std::exchange(body, QByteArray()); }

}  // namespace tavrin
