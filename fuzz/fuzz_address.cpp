// The -h address check against a second reading of its rule: drop one final
// dot, then every dot-separated part must be 1+ digits worth at most 255,
// with at most three dots.
#include <QList>

#include "options.h"
#include "support.h"

namespace {

bool partIsByte(const QByteArray &part)
{
    if (part.isEmpty())
        return false;
    int value = 0;
    for (const char c : part) {
        if (c < '0' || c > '9')
            return false;
        value = value > 255 ? value : value * 10 + (c - '0');
    }
    return value <= 255;
}

bool expected(const QByteArray &value)
{
    if (value.isEmpty())
        return true;  // nothing is judged, no dot is counted
    QByteArray rest = value;
    if (rest.endsWith('.'))
        rest.chop(1);
    if (rest.count('.') > 3)
        return false;
    for (const QByteArray &part : rest.split('.')) {
        if (!partIsByte(part))
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray value = tavrin::fuzz::bytes(data, size);
    tavrin::fuzz::require(tavrin::isValidAddress(value) == expected(value),
                          "isValidAddress agrees with the part rule");
    return 0;
}
