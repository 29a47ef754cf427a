#include "read.h"

#include <QTcpSocket>

#include "body_text.h"
#include "byte_checks.h"
#include "gateway.h"
#include "query_value.h"
#include "status_page.h"

namespace tavrin {

namespace {

constexpr char kIdLabel[] = "短信编号:";
constexpr char kSendTimeLabel[] = "发送时间:";
constexpr char kReceiveTimeLabel[] = "接收时间:";
constexpr char kSenderLabel[] = "发送号码:";
constexpr char kGatewayLabel[] = "发送设备:";
constexpr char kTextLabel[] = "短信内容:";

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
constexpr int kByteOrderMarkSize = sizeof kByteOrderMark - 1;

// A record line up to its value: the label and the space the debug channel
// puts between two items.
QByteArray lineStart(const char *label) { return QByteArray(label) + ' '; }

// Hands the line (the label from lineStart, then the value from valueStart
// on) to the debug channel as one message, as a QDebug stream of the label
// and QString::fromUtf8 of the value would: a byte order mark at the value's
// start is dropped. The value is shown as the destination is to show server
// text. The bytes go before the message does, so that a large value is not
// held twice while the handler writes it.
void printLine(QByteArray line, int valueStart, Destination debugChannel)
{
    if (line.mid(valueStart, kByteOrderMarkSize) == kByteOrderMark)
        line.remove(valueStart, kByteOrderMarkSize);
    QString text;
    {
        const QByteArray shown = shownText(line, debugChannel);
        line = QByteArray();
        text = QString::fromUtf8(shown.constData(), shown.size());
    }
    debugLine(text);
}

void printField(const char *label, const QByteArray &value, Destination debugChannel)
{
    QByteArray line = lineStart(label);
    const int valueStart = line.size();
    printLine(line.append(value), valueStart, debugChannel);
}

// Takes the record's text: nothing of it is needed once it is decoded.
void printMessage(rmes &message, Destination debugChannel)
{
    printField(kIdLabel, message.id, debugChannel);
    printField(kSendTimeLabel, message.sendTime, debugChannel);
    printField(kReceiveTimeLabel, message.receiveTime, debugChannel);
    printField(kSenderLabel, message.sender, debugChannel);
    printField(kGatewayLabel, message.gateway, debugChannel);
    QByteArray line = lineStart(kTextLabel);
    const int valueStart = line.size();
    appendPercentDecoded(line, message.text);
    message.text = QByteArray();
    printLine(std::move(line), valueStart, debugChannel);
}

bool probeServer(QTcpSocket &socket, const sms &record)
{
    const std::optional<quint16> port = portNumber(record.port);
    return port && probeHost(socket, QString::fromUtf8(record.host), *port);
}

// Only a page that is not the gateway's fails; a failed request does not.
bool mayBeGateway(const sms &record, QDeadlineTimer deadline)
{
    pageFetch root = fetchPage(
        rootUrl(QString::fromUtf8(record.host), QString::fromUtf8(record.port)), deadline,
        kRootPageCapBytes);
    return !root.ok || hasServerMarker(markedText(std::move(root.body)));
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

Outcome scanReadReply(const QByteArray &body, Destination debugChannel)
{
    if (const MessagePair *rejection = judgeReadReply(body))
        return failure(*rejection);
    scanMessages(body, [debugChannel](rmes &message) { printMessage(message, debugChannel); });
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

    pageFetch reply = fetchPage(url, deadline, kReplyCapBytes);
    // A read that did not reach the gateway is a failed run, not a quiet one.
    if (!reply.ok)
        return failure(kConnectionRefused);
    return scanReadReply(markedText(std::move(reply.body)), debugChannel);
}

}  // namespace tavrin
