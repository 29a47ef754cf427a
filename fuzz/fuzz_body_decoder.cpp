// A compressed reply body through the decoder. The first byte picks the cap
// and the size of the pieces the rest comes in. Whatever the bytes, a body
// never grows past its cap, a body that failed holds nothing, and the pieces
// change nothing: fed whole or piece by piece, and then ended, the outcome is
// the same.
#include "body_decoder.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using tavrin::BodyDecoder;
    using tavrin::fuzz::require;
    if (size < 1)
        return 0;
    const int capBytes = 1 + (data[0] & 0x0F) * 4096;
    const int pieceBytes = 1 + (data[0] >> 4);
    const QByteArray body = tavrin::fuzz::bytes(data + 1, size - 1);

    BodyDecoder whole(true, capBytes);
    whole.feed(body);
    whole.finish();
    BodyDecoder pieces(true, capBytes);
    for (int at = 0; at < body.size(); at += pieceBytes)
        pieces.feed(body.mid(at, pieceBytes));
    pieces.finish();

    require(whole.state() == pieces.state(), "the pieces do not change the state");
    const QByteArray inflated = whole.takeBody();
    require(inflated == pieces.takeBody(), "the pieces do not change the body");
    require(inflated.size() <= capBytes, "the body stays within its cap");
    if (whole.state() != BodyDecoder::State::Reading)
        require(inflated.isEmpty(), "a body that failed holds nothing");
    return 0;
}
