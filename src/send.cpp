#include "send.h"

#include <iostream>

#include "gateway.h"
#include "query_value.h"

namespace tavrin {

int isGateway_ID = 0;

namespace {

// Holds the password's place while the numbered markers are filled, so that
// no marker substitution can ever reach the password.
constexpr char kPasswordPlaceholder[] = "{*!!*}";
constexpr char kGatewayKey[] = "&gateway=";

QString sendTemplate()
{
    return QLatin1String("http://%1:%2/send?password=") + QLatin1String(kPasswordPlaceholder) +
           QLatin1String("&recipient=%3&text=%4&encoding=U");
}

QString passwordSlot(const QString &password)
{
    return QLatin1Char('=') + password + QLatin1String("&recipient=");
}

enum class SendForm { None, Plain, WithGateway };

SendForm takeSendArguments(sms &copy, int argc, char **argv, int rest)
{
    if (rest == 3) {
        copy.recipients = argv[argc - 2];
        copy.text.append(argv[argc - 1]);
        return SendForm::Plain;
    }
    if (rest == 4) {
        copy.recipients = argv[argc - 3];
        copy.text.append(argv[argc - 2]);
        copy.gatewayId = argv[argc - 1];
        isGateway_ID = 1;
        return SendForm::WithGateway;
    }
    return SendForm::None;
}

bool isAcceptedGatewayId(const QByteArray &gatewayId)
{
    return gatewayId.startsWith("modem") || gatewayId.startsWith("newmodem");
}

// Turns ":" and ";" into "," in place; false at the first byte that is
// neither a digit nor a separator.
bool normalizeRecipients(QByteArray &recipients)
{
    for (char &c : recipients) {
        if (c == ':' || c == ';')
            c = ',';
        else if (c != ',' && !(c >= '0' && c <= '9'))
            return false;
    }
    return true;
}

// Characters beyond the first plane as percent-encoded UTF-8, which is what
// the request carries for them anyway: left to QUrl, U+1FFFF, U+10FFFF and the
// like would be sent as an unpaired surrogate.
QString encodedBeyondFirstPlane(const QString &text)
{
    QString encoded;
    encoded.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const bool pair = text.at(i).isHighSurrogate() && i + 1 < text.size() &&
                          text.at(i + 1).isLowSurrogate();
        if (!pair) {
            encoded += text.at(i);
            continue;
        }
        encoded += queryValue(text.mid(i, 2).toUtf8());  // four bytes, all above 0x7F
        ++i;
    }
    return encoded;
}

QString assembleSendUrl(const sms &copy)
{
    QString url = sendTemplate()
                      .arg(QString::fromUtf8(copy.host))
                      .arg(QString::fromUtf8(copy.port))
                      .arg(QString::fromUtf8(copy.recipients))
                      .arg(encodedBeyondFirstPlane(QString::fromLocal8Bit(copy.text)));
    if (isGateway_ID)
        url.append(QLatin1String(kGatewayKey)).append(queryValue(copy.gatewayId));
    url.replace(passwordSlot(QLatin1String(kPasswordPlaceholder)),
                passwordSlot(queryValue(copy.password)));
    url.replace(QLatin1String("\\n"), QLatin1String("%0A"));
    return url;
}

}  // namespace

QByteArray escapedText(const QByteArray &text)
{
    QByteArray escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '@': escaped.append("%40"); break;
        case '#': escaped.append("%23"); break;
        case '$': escaped.append("%24"); break;
        case '%': escaped.append("%25"); break;
        case '^': escaped.append("%5E"); break;
        case '&': escaped.append("%26"); break;
        case '+': escaped.append("%2B"); break;
        case '\n': escaped.append("%0A"); break;
        default: escaped.append(c); break;
        }
    }
    return escaped;
}

SendUrl buildSendUrl(sms &workingCopy, int argc, char **argv, int rest)
{
    const SendForm form = takeSendArguments(workingCopy, argc, argv, rest);
    if (form == SendForm::None)
        return {QString(), &kIncorrectParameters};
    if (form == SendForm::WithGateway && !isAcceptedGatewayId(workingCopy.gatewayId))
        return {QString(), &kSendGatewayInvalid};
    if (workingCopy.recipients.isEmpty())
        return {QString(), &kRecipientsEmpty};
    if (!normalizeRecipients(workingCopy.recipients))
        return {QString(), &kRecipientsInvalid};
    workingCopy.text = escapedText(workingCopy.text);
    return {assembleSendUrl(workingCopy), nullptr};
}

void printSendReply(const QByteArray &body, std::ostream &out)
{
    const int n = body.size();
    int lineStart = 0;
    // A "<" that is the body's last byte gets no line of its own.
    for (int k = 0; k + 2 < n; ++k) {
        if (body.at(k) == '>' && body.at(k + 1) == '<') {
            out.write(body.constData() + lineStart, k + 1 - lineStart);
            out << std::endl;
            lineStart = k + 1;
        }
    }
    out.write(body.constData() + lineStart, n - lineStart);
}

void runSendPath(sms &workingCopy, int argc, char **argv, int rest)
{
    const SendUrl send = buildSendUrl(workingCopy, argc, argv, rest);
    if (send.failure)
        failureReport(*send.failure);
    pageFetch reply = fetchPage(send.url, QDeadlineTimer(kRequestTimeoutMs), kReplyCapBytes);
    // A send that did not reach the gateway is a failed run, not a quiet one.
    if (!reply.ok)
        failureReport(kConnectionRefused);
    printSendReply(reply.body, std::cout);
    reply.end();
}

}  // namespace tavrin
