// The reply bytes every scanner sees: cut at the first NUL and passed through
// UTF-8. The result holds no NUL, is valid UTF-8 and stays as it is when
// passed through again; a body that was valid UTF-8 before its NUL is kept.
#include <QString>

#include "gateway.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using tavrin::fuzz::require;
    const QByteArray raw = tavrin::fuzz::bytes(data, size);
    const QByteArray body = tavrin::bodyText(raw);
    require(!body.contains('\0'), "no NUL is left");
    require(QString::fromUtf8(body).toUtf8() == body, "the body is valid UTF-8");
    require(tavrin::bodyText(body) == body, "a second pass changes nothing");
    const QByteArray beforeNul = raw.left(raw.indexOf('\0') < 0 ? raw.size() : raw.indexOf('\0'));
    if (QString::fromUtf8(beforeNul).toUtf8() == beforeNul)
        require(body == beforeNul, "valid UTF-8 before the NUL is kept as it is");
    return 0;
}
