#include "read.h"

#include <QTcpSocket>

#include "gateway.h"
#include "options.h"
#include "query_value.h"
#include "read_reply.h"

namespace tavrin {

namespace {

constexpr char kIdLabel[] = "短信编号:";
constexpr char kSendTimeLabel[] = "发送时间:";
constexpr char kReceiveTimeLabel[] = "接收时间:";
constexpr char kSenderLabel[] = "发送号码:";
constexpr char kGatewayLabel[] = "发送设备:";
constexpr char kTextLabel[] = "短信内容:";

constexpr int kLargestPort = 65535;

void printLine(const char *label, const QByteArray &value)
{
    debugMessage().noquote() << label << QString::fromUtf8(value);
}

void printMessage(const rmes &message)
{
    printLine(kIdLabel, message.id);
    printLine(kSendTimeLabel, message.sendTime);
    printLine(kReceiveTimeLabel, message.receiveTime);
    printLine(kSenderLabel, message.sender);
    printLine(kGatewayLabel, message.gateway);
    printLine(kTextLabel, messageText(message));
}

bool probeServer(QTcpSocket &socket, const sms &record)
{
    const std::optional<quint16> port = portNumber(record.port);
    return port && probeHost(socket, QString::fromUtf8(record.host), *port);
}

// Only a page that is not the gateway's ends the run; a failed request does not.
void identifyServer(const sms &record, QDeadlineTimer deadline)
{
    const pageFetch root = fetchPage(
        rootUrl(QString::fromUtf8(record.host), QString::fromUtf8(record.port)), deadline,
        kRootPageCapBytes);
    if (root.ok && !hasServerMarker(root.body))
        failureReport(kServerNotFound);
}

}  // namespace

ReadRequest readRequest(int argc, char **argv, int rest)
{
    ReadRequest request;
    if (rest == 4) {
        request.hasCount = true;
        request.count = argv[argc - 1];
    } else if (rest == 5) {
        request.hasCount = true;
        request.count = argv[argc - 2];
        request.hasGateway = true;
        request.gatewayId = argv[argc - 1];
    } else if (rest != 3) {
        request.failure = &kReadIncorrectParameters;
        return request;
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

void scanReadReply(const QByteArray &body)
{
    if (const MessagePair *rejection = judgeReadReply(body))
        failureReport(*rejection);
    scanMessages(body, printMessage);
}

void runReadPath(const sms &record, int argc, char **argv, int rest)
{
    const ReadRequest request = readRequest(argc, argv, rest);
    if (request.failure)
        failureReport(*request.failure);
    const QString url = buildReadUrl(record, request);

    QTcpSocket probe;  // stays connected until the path ends
    if (!probeServer(probe, record))
        failureReport(kReadProbeFailed);
    // One bound for both requests: a server that never answers holds the run
    // for one request's time, not two.
    const QDeadlineTimer deadline(kRequestTimeoutMs);
    identifyServer(record, deadline);

    pageFetch reply = fetchPage(url, deadline, kReplyCapBytes);
    // A read that did not reach the gateway is a failed run, not a quiet one.
    if (!reply.ok)
        failureReport(kConnectionRefused);
    scanReadReply(reply.body);
    reply.end();
}

}  // namespace tavrin
