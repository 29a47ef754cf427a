// One HTTP reply through the reader, with the close of the connection after
// it. The first byte picks the cap and the size of the pieces the rest comes
// in. Fed whole or piece by piece, the outcome is the same; a body never grows
// past its cap, and only a reply that is done has one.
#include "http_framing.h"
#include "support.h"

namespace {

struct Outcome {
    tavrin::ReplyReader::State state;
    QByteArray body;
};

Outcome read(const QByteArray &bytes, int capBytes, int pieceBytes)
{
    tavrin::ReplyReader reader(capBytes);
    for (int at = 0; at < bytes.size(); at += pieceBytes)
        reader.feed(bytes.constData() + at, qMin(pieceBytes, bytes.size() - at));
    reader.endOfInput();
    return {reader.state(), reader.takeBody()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using tavrin::fuzz::require;
    if (size < 1)
        return 0;
    const int capBytes = 1 + (data[0] & 0x0F) * 512;
    const int pieceBytes = 1 + (data[0] >> 4);
    const QByteArray bytes = tavrin::fuzz::bytes(data + 1, size - 1);
    const Outcome whole = read(bytes, capBytes, qMax(1, bytes.size()));
    const Outcome pieces = read(bytes, capBytes, pieceBytes);
    require(whole.state == pieces.state, "the pieces do not change the state");
    require(whole.body == pieces.body, "the pieces do not change the body");
    require(whole.state != tavrin::ReplyReader::State::Reading, "the close ends every reply");
    require(whole.body.size() <= capBytes, "the body stays within its cap");
    if (whole.state != tavrin::ReplyReader::State::Done)
        require(whole.body.isEmpty(), "a reply that failed has no body");
    return 0;
}
