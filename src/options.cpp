#include "options.h"

#include <QTcpSocket>
#include <unistd.h>

#include "gateway.h"

namespace tavrin {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A part's value stops growing once it is past 255, so no digit count can overflow it.
bool isValidPart(const QByteArray &part)
{
    int value = 0;
    bool hasDigit = false;
    for (const char c : part) {
        if (!isDigit(c))
            continue;  // only the final dot of the last part gets here
        hasDigit = true;
        if (value <= 255)
            value = value * 10 + (c - '0');
    }
    return hasDigit && value <= 255;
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
            record.host = value;
            if (!value.isEmpty() && !isValidAddress(value))
                return {OptionsOutcome::Failed, 0, kInvalidAddress};
            if (!probesOnGatewayPort(value))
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
