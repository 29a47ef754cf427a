#pragma once

#include <QByteArray>
#include <zlib.h>

namespace tavrin {

// zlib's window bits for the three forms a compressed reply comes in.
inline constexpr int kGzip = MAX_WBITS + 16;
inline constexpr int kZlib = MAX_WBITS;
inline constexpr int kRawDeflate = -MAX_WBITS;

// The bytes compressed in one of those forms, for test fixtures.
inline QByteArray compressed(const QByteArray &bytes, int form, int level = Z_DEFAULT_COMPRESSION)
{
    z_stream stream{};
    if (deflateInit2(&stream, level, Z_DEFLATED, form, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return QByteArray();
    QByteArray out(static_cast<int>(deflateBound(&stream, static_cast<uLong>(bytes.size()))), '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.constData()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const bool done = deflate(&stream, Z_FINISH) == Z_STREAM_END;
    out.resize(static_cast<int>(stream.total_out));
    deflateEnd(&stream);
    return done ? out : QByteArray();
}

}  // namespace tavrin
