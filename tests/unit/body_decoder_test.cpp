/*
 * Tests BodyDecoder, which gathers a reply body fed in pieces, inflates it when it is compressed
 * and stops at a byte cap; also tests isCompressedEncoding. Most cases go through decode. It feeds
 * the bytes in pieces of a chosen size, calls finish, and returns the state together with the
 * taken body. This lets the same expected Outcome be checked however the bytes are split.
 * Compressed fixtures come from compressed() in gzip, zlib or raw deflate form. Broken inputs are
 * made by cutting or flipping bytes of a good stream.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include "body_decoder.h"
#include "compressed.h"

namespace tavrin {
namespace {

using State = BodyDecoder::State;

// A body of exactly kCap bytes is kept; kCap + 1 bytes give TooLarge.
constexpr int kCap = 1000;

struct Outcome {
    State state;
    QByteArray body;
};

// Equality and printing let EXPECT_EQ compare whole outcomes and report a mismatch as a state name
// and a byte count.
bool operator==(const Outcome &a, const Outcome &b) { return a.state == b.state && a.body == b.body; }

std::ostream &operator<<(std::ostream &out, const Outcome &o)
{
    // The name is picked by the state's integer value, so these names must follow the order of
    // State's values.
    static const char *const names[] = {"Reading", "Failed", "TooLarge"};
    return out << names[static_cast<int>(o.state)] << " with " << o.body.size() << " bytes";
}

// Feeds the bytes in pieces of pieceBytes (all at once for 0), then ends the body.
Outcome decode(bool compressed, const QByteArray &bytes, int pieceBytes = 0, int cap = kCap)
{
    BodyDecoder decoder(compressed, cap);
    // With pieceBytes 0 the whole input is one piece; qMax keeps the step at least 1 for an empty
    // input.
    const int step = pieceBytes > 0 ? pieceBytes : qMax(1, bytes.size());
    for (int at = 0; at < bytes.size(); at += step)
        decoder.feed(bytes.mid(at, step));
    decoder.finish();
    return {decoder.state(), decoder.takeBody()};
}

QByteArray text(int size)
{
    QByteArray bytes;
    // The figures i * 7919 % 100003 give text that differs from piece to piece: i = 0 gives
    // "<m>0</m>" and i = 1 gives "<m>7919</m>". left(size) then cuts the text to the exact length
    // asked for.
    for (int i = 0; bytes.size() < size; ++i)
        bytes += "<m>" + QByteArray::number(i * 7919 % 100003) + "</m>";
    return bytes.left(size);
}

TEST(CompressedEncoding, OnlyGzipAndDeflateInAnyCase)
{
    for (const char *name : {"gzip", "GZIP", "Gzip", "deflate", "DEFLATE"})
        EXPECT_TRUE(isCompressedEncoding(name)) << name;
    // Names are matched whole, with case ignored, so a prefixed name, a list of codings, a cut
    // name and a longer name all fail.
    for (const char *name : {"", "identity", "x-gzip", "gzip, identity", "gzip, gzip", "br", "gzi",
                             "deflat", "gzipx"})
        EXPECT_FALSE(isCompressedEncoding(name)) << name;
}

TEST(BodyDecoder, APlainBodyIsKeptUpToItsCapAndDroppedPastIt)
{
    EXPECT_EQ(decode(false, text(kCap), 7), (Outcome{State::Reading, text(kCap)}));
    EXPECT_EQ(decode(false, QByteArray(), 0), (Outcome{State::Reading, QByteArray()}));
    // The result is the same whether the byte past the cap comes alone or inside a larger piece:
    // TooLarge, with nothing kept.
    for (int piece : {0, 1, 7, kCap})
        EXPECT_EQ(decode(false, text(kCap + 1), piece), (Outcome{State::TooLarge, QByteArray()})) << piece;

    BodyDecoder decoder(false, kCap);
    EXPECT_EQ(decoder.feed(text(kCap + 1)), State::TooLarge);
    // Once TooLarge, later feeds do not change the state.
    EXPECT_EQ(decoder.feed("x"), State::TooLarge);  // and stays so
    EXPECT_TRUE(decoder.takeBody().isEmpty());
}

TEST(BodyDecoder, InflatesEachFormHoweverTheBytesAreSplit)
{
    const QByteArray body = text(kCap);
    const struct {
        const char *name;
        QByteArray bytes;
    } forms[] = {
        {"gzip", compressed(body, kGzip)},
        {"zlib", compressed(body, kZlib)},
        {"raw deflate", compressed(body, kRawDeflate)},
        {"stored raw deflate", compressed(body, kRawDeflate, Z_NO_COMPRESSION)},
    };
    for (const auto &form : forms) {
        // Pieces of 1, 2, 3 and 5 bytes split the headers and trailers across feed calls.
        for (int piece : {0, 1, 2, 3, 5, 64}) {
            EXPECT_EQ(decode(true, form.bytes, piece), (Outcome{State::Reading, body}))
                << form.name << ", pieces of " << piece;
        }
    }
}

TEST(BodyDecoder, CountsTheInflatedBytesAgainstTheCap)
{
    for (int piece : {0, 1, 100}) {
        SCOPED_TRACE(piece);
        EXPECT_EQ(decode(true, compressed(text(kCap), kGzip), piece), (Outcome{State::Reading, text(kCap)}));
        // The cap counts inflated bytes, so the compressed size of the input does not matter.
        EXPECT_EQ(decode(true, compressed(text(kCap + 1), kGzip), piece),
                  (Outcome{State::TooLarge, QByteArray()}));
    }
    // About 16 KiB that would inflate to 16 MiB.
    const QByteArray bomb = compressed(QByteArray(16 * 1024 * 1024, '\0'), kGzip);
    EXPECT_LT(bomb.size(), 20 * 1024);
    // Under 20 KiB of input would inflate far past the 64 KiB cap, and the decoder must stop with
    // TooLarge.
    EXPECT_EQ(decode(true, bomb, 0, 64 * 1024), (Outcome{State::TooLarge, QByteArray()}));
}

TEST(BodyDecoder, InflatesEveryMemberAndFailsWhereTheStreamEndsEarlyOrBreaks)
{
    const QByteArray body = text(500);
    const QByteArray gzip = compressed(body, kGzip);
    QByteArray broken = gzip;
    // XOR with 0x55 damages the deflate data in the middle of the stream.
    broken[broken.size() / 2] = static_cast<char>(broken.at(broken.size() / 2) ^ 0x55);
    QByteArray badCrc = gzip;
    // The gzip trailer ends with a 4-byte CRC-32 and then a 4-byte length, so size - 6 falls
    // inside the CRC; one flipped bit makes the checksum wrong.
    badCrc[badCrc.size() - 6] = static_cast<char>(badCrc.at(badCrc.size() - 6) ^ 1);
    const QByteArray zlib = compressed(body, kZlib);
    const struct {
        const char *name;
        QByteArray bytes;
        Outcome outcome;
    } cases[] = {
        {"bytes after the stream are ignored", gzip + "junk", {State::Reading, body}},
        {"and a single byte after it", gzip + "j", {State::Reading, body}},
        {"a second member is inflated too", gzip + compressed("more", kGzip), {State::Reading, body + "more"}},
        {"and so is a third", gzip + compressed("a", kGzip) + compressed("b", kGzip),
         {State::Reading, body + "ab"}},
        {"an empty member", compressed("", kGzip) + gzip, {State::Reading, body}},
        {"a second member cut short", gzip + compressed("more", kGzip).left(12), {State::Failed, QByteArray()}},
        {"past the cap over two members", gzip + compressed(text(kCap - 499), kGzip),
         {State::TooLarge, QByteArray()}},
        {"a zlib stream has no members", zlib + zlib, {State::Reading, body}},
        {"empty", QByteArray(), {State::Reading, QByteArray()}},
        {"one byte", gzip.left(1), {State::Failed, QByteArray()}},
        {"only the header", gzip.left(10), {State::Failed, QByteArray()}},
        {"cut short", gzip.left(gzip.size() - 20), {State::Failed, QByteArray()}},
        {"without its checksum", gzip.left(gzip.size() - 8), {State::Failed, QByteArray()}},
        {"zlib cut short", zlib.left(zlib.size() - 1), {State::Failed, QByteArray()}},
        {"a zlib header that asks for a dictionary", QByteArray("\x78\xbb", 2) + gzip.mid(10),
         {State::Failed, QByteArray()}},
        {"broken in the middle", broken, {State::Failed, QByteArray()}},
        {"a wrong checksum", badCrc, {State::Failed, QByteArray()}},
    };
    // Each case is fed whole, byte by byte and in threes, and must give the same outcome each
    // time.
    for (const auto &c : cases) {
        for (int piece : {0, 1, 3})
            EXPECT_EQ(decode(true, c.bytes, piece), c.outcome) << c.name << ", pieces of " << piece;
    }
}

TEST(BodyDecoder, APlainBodyEndsWheneverItEnds)
{
    // A plain body has no end marker, so finish after any bytes leaves the state Reading.
    BodyDecoder decoder(false, kCap);
    decoder.feed("abc");
    EXPECT_EQ(decoder.finish(), State::Reading);
    EXPECT_EQ(decoder.takeBody(), "abc");
}

}  // namespace
}  // namespace tavrin
