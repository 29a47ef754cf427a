// The reply bytes every scanner sees: cut at the first NUL and passed through
// UTF-8. The result holds no NUL and is valid UTF-8; a body that was valid
// UTF-8 before its NUL is kept. The decoding drops one leading byte order mark,
// so a body that starts with two keeps the second: the properties are checked
// on the text after an ASCII byte, where no mark is dropped. Cleaning the body
// in small pieces gives the same text as cleaning it whole.
#include <QString>

#include "gateway.h"
#include "support.h"

namespace {

bool isValidUtf8(const QByteArray &text)
{
    const QByteArray shielded = "a" + text;
    return QString::fromUtf8(shielded).toUtf8() == shielded;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using tavrin::fuzz::require;
    const QByteArray raw = tavrin::fuzz::bytes(data, size);
    const QByteArray body = tavrin::bodyText(raw);
    require(!body.contains('\0'), "no NUL is left");
    require(isValidUtf8(body), "the body is valid UTF-8");
    if (!body.startsWith("\xEF\xBB\xBF"))
        require(tavrin::bodyText(body) == body, "a second pass changes nothing");
    const QByteArray beforeNul = raw.left(raw.indexOf('\0') < 0 ? raw.size() : raw.indexOf('\0'));
    if (!beforeNul.startsWith("\xEF\xBB\xBF") && isValidUtf8(beforeNul))
        require(body == beforeNul, "valid UTF-8 before the NUL is kept as it is");
    // Inputs this short make one piece; small pieces must give the same text.
    const int pieceBytes = 1 + static_cast<int>(size % 7);
    require(tavrin::bodyText(raw, pieceBytes) == body, "cleaning piece by piece changes nothing");
    return 0;
}
