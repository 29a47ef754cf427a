#include "options.h"

#include <QList>
#include <QTcpSocket>
#include <unistd.h>

#include "gateway.h"

namespace tavrin {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

constexpr int kLargestPart = 255;
constexpr int kAddressParts = 4;

// Read in decimal, leading zeros and all; the value stops growing once it is
// past 255, so no digit count can overflow it. Only the final dot of the last
// part is not a digit, and it is skipped.
int partValue(const QByteArray &part)
{
    int value = 0;
    for (const char c : part) {
        if (isDigit(c) && value <= kLargestPart)
            value = value * 10 + (c - '0');
    }
    return value;
}

bool isValidPart(const QByteArray &part)
{
    bool hasDigit = false;
    for (const char c : part)
        hasDigit = hasDigit || isDigit(c);
    return hasDigit && partValue(part) <= kLargestPart;
}

bool probesOnGatewayPort(const QByteArray &host)
{
    QTcpSocket socket;
    return probeHost(socket, QString::fromUtf8(host), kGatewayPort);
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
    if (!isDigitsAndDots(value))
        return false;
    QByteArray part;
    int dots = 0;
    for (int i = 0; i < value.size(); ++i) {
        const char c = value.at(i);
        if (i == value.size() - 1) {
            part.append(c);
            if (!isValidPart(part))
                return false;
        } else if (c == '.') {
            ++dots;
            if (!isValidPart(part))
                return false;
            part.clear();
        } else {
            part.append(c);
        }
    }
    return dots <= 3;
}

QByteArray canonicalAddress(const QByteArray &value)
{
    if (value.isEmpty() || !isValidAddress(value))
        return QByteArray();
    QByteArray text = value;
    if (text.endsWith('.'))
        text.chop(1);
    const QList<QByteArray> parts = text.split('.');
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

OptionsOutcome readOptions(int argc, char **argv, sms &record)
{
    OptionsOutcome outcome;
    int letter;
    while ((letter = getopt(argc, argv, kOptionString)) != -1) {
        const QByteArray value = optarg ? QByteArray(optarg) : QByteArray();
        switch (letter) {
        case 'm':
            record.password = value;
            break;
        case 'p':
            record.port = value;
            if (!isDigitsOnly(value))
                return {OptionsOutcome::Failed, 0, kInvalidPort};
            break;
        case 'h':
            if (!value.isEmpty() && !isValidAddress(value))
                return {OptionsOutcome::Failed, 0, kInvalidAddress};
            // Qt would read a part with a leading zero as octal and reach
            // another host than the one the check accepted.
            record.host = canonicalAddress(value);
            if (!probesOnGatewayPort(record.host))
                return {OptionsOutcome::Failed, 0, kAddressNotFound};
            break;
        default:
            return {OptionsOutcome::Rejected, 0, kInvalidOption};
        }
        ++outcome.count;
    }
    return outcome;
}

int parseOptions(int argc, char **argv, sms &record)
{
    const OptionsOutcome outcome = readOptions(argc, argv, record);
    switch (outcome.kind) {
    case OptionsOutcome::Rejected:
        optionRejection(outcome.pair);
    case OptionsOutcome::Failed:
        failureReport(outcome.pair);
    case OptionsOutcome::Accepted:
        break;
    }
    return outcome.count;
}

}  // namespace tavrin
