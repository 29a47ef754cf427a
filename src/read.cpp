#include "read.h"

#include <QTcpSocket>
#include <cstring>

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

// The room the line's buffers keep from one line to the next.
constexpr int kLineRoom = 256;

// Prints every record as its six lines, each line one debug message: the
// label, a space and the value, as a QDebug stream of the label and
// QString::fromUtf8 of the value would hand it over (so a byte order mark at
// the value's start is dropped), the value shown as the destination is to
// show server text. Each line is made once, in buffers kept from one line to
// the next; the labels are decoded once.
class RecordPrinter {
public:
    explicit RecordPrinter(Destination debugChannel) : debugChannel(debugChannel)
    {
        emptyKeepingRoom(line, kLineRoom);
        emptyKeepingRoom(decoded, kLineRoom);
    }

    void print(rmes &message)
    {
        printLine(idLabel, message.id);
        printLine(sendTimeLabel, message.sendTime);
        printLine(receiveTimeLabel, message.receiveTime);
        printLine(senderLabel, message.sender);
        printLine(gatewayLabel, message.gateway);
        // Nothing of a large text is held longer than needed: the record's
        // text once it is decoded, the decoded bytes once they are in the line.
        appendPercentDecoded(decoded, message.text);
        if (message.text.capacity() > kMostKeptRoomBytes)
            message.text = QByteArray();
        line.append(textLabel);
        appendValue(decoded);
        emptyKeepingRoom(decoded, kLineRoom);
        endLine();
    }

private:
    static QString label(const char *text) { return QString::fromUtf8(text) + QLatin1Char(' '); }

    void printLine(const QString &start, const QByteArray &value)
    {
        line.append(start);
        appendValue(value);
        endLine();
    }

    void endLine()
    {
        debugLine(line);
        emptyKeepingRoom(line, kLineRoom);
    }

    void appendValue(const QByteArray &value)
    {
        const bool marked = value.size() >= kByteOrderMarkSize && value.at(0) == kByteOrderMark[0] &&
                            std::memcmp(value.constData(), kByteOrderMark, kByteOrderMarkSize) == 0;
        const char *data = value.constData() + (marked ? kByteOrderMarkSize : 0);
        const int size = value.size() - (marked ? kByteOrderMarkSize : 0);
        if (isShownAsItIs(data, size, debugChannel) && isAscii(data, size)) {
            line.append(QLatin1String(data, size));
            return;
        }
        const QByteArray shown = shownText(QByteArray::fromRawData(data, size), debugChannel);
        line.append(QString::fromUtf8(shown.constData(), shown.size()));
    }

    const Destination debugChannel;
    const QString idLabel = label(kIdLabel);
    const QString sendTimeLabel = label(kSendTimeLabel);
    const QString receiveTimeLabel = label(kReceiveTimeLabel);
    const QString senderLabel = label(kSenderLabel);
    const QString gatewayLabel = label(kGatewayLabel);
    const QString textLabel = label(kTextLabel);
    QString line;
    QByteArray decoded;
};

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
    QString url = rootUrl(QString::fromUtf8(record.host), QString::fromUtf8(record.port)) +
                  QLatin1String("/read?password=") + queryValue(record.password);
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
    RecordPrinter printer(debugChannel);
    scanMessages(body, [&printer](rmes &message) { printer.print(message); });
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
