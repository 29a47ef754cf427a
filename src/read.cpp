#include "read.h"

#include <QTcpSocket>

#include "byte_checks.h"
#include "gateway.h"
#include "query_value.h"

namespace tavrin {

namespace {

constexpr char kIdLabel[] = "短信编号:";
constexpr char kSendTimeLabel[] = "发送时间:";
constexpr char kReceiveTimeLabel[] = "接收时间:";
constexpr char kSenderLabel[] = "发送号码:";
constexpr char kGatewayLabel[] = "发送设备:";
constexpr char kTextLabel[] = "短信内容:";

constexpr int kLargestPort = 65535;

void printLine(const char *label, const QByteArray &value, Destination debugChannel)
{
    debugMessage().noquote() << label << QString::fromUtf8(shownText(value, debugChannel));
}

void printMessage(const rmes &message, Destination debugChannel)
{
    printLine(kIdLabel, message.id, debugChannel);
    printLine(kSendTimeLabel, message.sendTime, debugChannel);
    printLine(kReceiveTimeLabel, message.receiveTime, debugChannel);
    printLine(kSenderLabel, message.sender, debugChannel);
    printLine(kGatewayLabel, message.gateway, debugChannel);
    printLine(kTextLabel, messageText(message), debugChannel);
}

bool probeServer(QTcpSocket &socket, const sms &record)
{
    const std::optional<quint16> port = portNumber(record.port);
    return port && probeHost(socket, QString::fromUtf8(record.host), *port);
}

// Only a page that is not the gateway's fails; a failed request does not.
bool mayBeGateway(const sms &record, QDeadlineTimer deadline)
{
    const pageFetch root = fetchPage(
        rootUrl(QString::fromUtf8(record.host), QString::fromUtf8(record.port)), deadline,
        kRootPageCapBytes);
    return !root.ok || hasServerMarker(root.body);
}

}  // namespace

ReadRequest readRequest(const QList<QByteArray> &words)
{
    ReadRequest request;
    if (words.size() > 2) {
        request.failure = &kReadIncorrectParameters;
        return request;
    }
    if (words.size() >= 1) {
        request.hasCount = true;
        request.count = words.at(0);
    }
    if (words.size() == 2) {
        request.hasGateway = true;
        request.gatewayId = words.at(1);
    }
    if (request.hasGateway && !request.gatewayId.contains("modem"))
        request.failure = &kReadGatewayInvalid;
    else if (!isDigitsOnly(request.count))
        request.failure = &kReadCountInvalid;
    return request;
}

QString buildReadUrl(const sms &record, const ReadRequest &request)
{
    QString url = QLatin1String("http://") + QString::fromUtf8(record.host) + QLatin1Char(':') +
                  QString::fromUtf8(record.port) + QLatin1String("/read?password=") +
                  queryValue(record.password);
    if (request.hasGateway)
        url += QLatin1String("&gateway=") + queryValue(request.gatewayId);
    if (request.hasCount)
        url += QLatin1String("&count=") + QString::fromLatin1(request.count);
    return url;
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
    return static_cast<quint16>(value);
}

Outcome scanReadReply(const QByteArray &body, Destination debugChannel)
{
    if (const MessagePair *rejection = judgeReadReply(body))
        return failure(*rejection);
    scanMessages(body, [debugChannel](const rmes &message) { printMessage(message, debugChannel); });
    return kSuccess;
}

Outcome runReadPath(const sms &record, const QList<QByteArray> &words, Destination debugChannel)
{
    const ReadRequest request = readRequest(words);
    if (request.failure)
        return failure(*request.failure);
    const QString url = buildReadUrl(record, request);

    QTcpSocket probe;  // stays connected until the path ends
    if (!probeServer(probe, record))
        return failure(kReadProbeFailed);
    // One bound for both requests: a server that never answers holds the run
    // for one request's time, not two.
    const QDeadlineTimer deadline(kRequestTimeoutMs);
    if (!mayBeGateway(record, deadline))
        return failure(kServerNotFound);

    const pageFetch reply = fetchPage(url, deadline, kReplyCapBytes);
    // A read that did not reach the gateway is a failed run, not a quiet one.
    if (!reply.ok)
        return failure(kConnectionRefused);
    return scanReadReply(reply.body, debugChannel);
}

}  // namespace tavrin
