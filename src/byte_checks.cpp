#include "byte_checks.h"

#include <QList>

namespace tavrin {

namespace {

constexpr int kLargestPart = 255;
constexpr int kAddressParts = 4;
constexpr int kLargestPort = 65535;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The parts between the dots, a single final dot dropped first.
QList<QByteArray> addressParts(const QByteArray &value)
{
    return (value.endsWith('.') ? value.left(value.size() - 1) : value).split('.');
}

// Read in decimal, leading zeros and all; the value stops growing once it is
// past 255, so no digit count can overflow it.
int partValue(const QByteArray &part)
{
    int value = 0;
    for (const char c : part) {
        if (value <= kLargestPart)
            value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace

bool isDigitsOnly(const QByteArray &value)
{
    for (const char c : value) {
        if (!isDigit(c))
            return false;
    }
    return true;
}

bool isDigitsAndDots(const QByteArray &value)
{
    for (const char c : value) {
        if (!isDigit(c) && c != '.')
            return false;
    }
    return true;
}

bool isValidAddress(const QByteArray &value)
{
    if (value.isEmpty())
        return true;  // nothing to judge, as with the digit checks
    if (!isDigitsAndDots(value))
        return false;
    const QList<QByteArray> parts = addressParts(value);
    if (parts.size() > kAddressParts)
        return false;
    for (const QByteArray &part : parts) {
        if (part.isEmpty() || partValue(part) > kLargestPart)
            return false;
    }
    return true;
}

QByteArray canonicalAddress(const QByteArray &value)
{
    if (value.isEmpty() || !isValidAddress(value))
        return QByteArray();
    const QList<QByteArray> parts = addressParts(value);
    // The leading parts fill the leading bytes and the last part the last byte,
    // so the bytes between a shorthand's parts are zero.
    int bytes[kAddressParts] = {};
    for (int i = 0; i + 1 < parts.size(); ++i)
        bytes[i] = partValue(parts.at(i));
    bytes[kAddressParts - 1] = partValue(parts.last());
    QByteArray quad;
    for (int i = 0; i < kAddressParts; ++i) {
        if (i > 0)
            quad.append('.');
        quad.append(QByteArray::number(bytes[i]));
    }
    return quad;
}

std::optional<quint16> portNumber(const QByteArray &portText)
{
    if (portText.isEmpty() || !isDigitsOnly(portText))
        return std::nullopt;
    int value = 0;
    for (const char c : portText) {
        value = value * 10 + (c - '0');
        if (value > kLargestPort)
            return std::nullopt;
    }
    if (value == 0)
        return std::nullopt;
    return static_cast<quint16>(value);
}

}  // namespace tavrin
