// The -h address check against a second reading of its rule: drop one final
// dot, then every dot-separated part must be 1+ digits worth at most 255,
// with at most three dots. An accepted address's canonical form is checked
// against the C library's reading of the same parts with their leading
// zeros dropped, so that inet_aton sees decimal only.
#include <QList>
#include <arpa/inet.h>

#include "byte_checks.h"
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

QByteArray withoutFinalDot(const QByteArray &value)
{
    return value.endsWith('.') ? value.left(value.size() - 1) : value;
}

bool expected(const QByteArray &value)
{
    if (value.isEmpty())
        return true;  // nothing is judged, no dot is counted
    const QByteArray rest = withoutFinalDot(value);
    if (rest.count('.') > 3)
        return false;
    for (const QByteArray &part : rest.split('.')) {
        if (!partIsByte(part))
            return false;
    }
    return true;
}

// Only called for accepted, non-empty values.
QByteArray expectedCanonical(const QByteArray &value)
{
    QList<QByteArray> parts = withoutFinalDot(value).split('.');
    for (QByteArray &part : parts) {
        int zeros = 0;
        while (zeros + 1 < part.size() && part.at(zeros) == '0')
            ++zeros;
        part.remove(0, zeros);
    }
    in_addr address{};
    if (inet_aton(parts.join('.').constData(), &address) == 0)
        return "inet_aton refused it";
    return QByteArray(inet_ntoa(address));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray value = tavrin::fuzz::bytes(data, size);
    const bool accepted = tavrin::isValidAddress(value);
    tavrin::fuzz::require(accepted == expected(value), "isValidAddress agrees with the part rule");
    const QByteArray canonical = tavrin::canonicalAddress(value);
    if (accepted && !value.isEmpty())
        tavrin::fuzz::require(canonical == expectedCanonical(value),
                              "canonicalAddress agrees with inet_aton on decimal parts");
    else
        tavrin::fuzz::require(canonical.isEmpty(), "canonicalAddress is empty where nothing is accepted");
    return 0;
}
