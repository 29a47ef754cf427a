#include "send.h"

#include <iostream>

#include "body_text.h"
#include "byte_checks.h"
#include "gateway.h"
#include "query_value.h"

namespace tavrin {

int isGateway_ID = 0;

namespace {

constexpr int kReplyBlockBytes = 64 * 1024;

enum class SendForm { None, Plain, WithGateway };

SendForm takeSendArguments(sms &copy, const QList<QByteArray> &words)
{
    if (words.size() != 2 && words.size() != 3)
        return SendForm::None;
    copy.recipients = words.at(0);
    copy.text.append(words.at(1));
    if (words.size() == 2)
        return SendForm::Plain;
    copy.gatewayId = words.at(2);
    return SendForm::WithGateway;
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

// The escaped text as the URL carries it: a typed backslash-n is a line feed.
QString urlText(const QByteArray &escaped)
{
    return encodedBeyondFirstPlane(QString::fromLocal8Bit(escaped))
        .replace(QLatin1String("\\n"), QLatin1String("%0A"));
}

// The "/send" URL, built in one pass, the gateway last where isGateway_ID asks
// for it. Only the text can hold a backslash-n: the password and the
// Gateway_ID go in percent-encoded, and the other values are digits, dots and
// commas.
QString assembleSendUrl(const sms &copy)
{
    QString url = rootUrl(QString::fromUtf8(copy.host), QString::fromUtf8(copy.port)) +
                  QLatin1String("/send?password=") + queryValue(copy.password) +
                  QLatin1String("&recipient=") + QString::fromUtf8(copy.recipients) +
                  QLatin1String("&text=") + urlText(copy.text) + QLatin1String("&encoding=U");
    if (isGateway_ID)
        url += QLatin1String("&gateway=") + queryValue(copy.gatewayId);
    return url;
}

// Gathers the reply's lines into blocks for one write each: a flush per line
// made a reply of many short tags cost a write call per tag.
class ReplyBlocks {
public:
    ReplyBlocks(std::ostream &out, Destination destination) : out(out), destination(destination)
    {
        block.reserve(kReplyBlockBytes);
    }

    // Server text, shown as the destination is to show it.
    void add(const char *text, int size)
    {
        // A long stretch that stays as it is goes out without a copy.
        if (size >= kReplyBlockBytes && isShownAsItIs(text, size, destination)) {
            write();
            out.write(text, size);
            return;
        }
        appendShown(block, text, size, destination);
        if (block.size() >= kReplyBlockBytes)
            write();
    }

    void lineEnd() { block.append('\n'); }

    void write()
    {
        out.write(block.constData(), block.size());
        block.resize(0);  // keeps the reserved capacity
    }

private:
    std::ostream &out;
    const Destination destination;
    QByteArray block;
};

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

SendUrl buildSendUrl(sms &workingCopy, const QList<QByteArray> &words)
{
    const SendForm form = takeSendArguments(workingCopy, words);
    // Set on every call: a process that builds more than one URL (a test, a
    // fuzzer) must not find the flag of the one before.
    isGateway_ID = form == SendForm::WithGateway ? 1 : 0;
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

void printSendReply(const QByteArray &body, std::ostream &out, Destination destination)
{
    const char *data = body.constData();
    const int n = body.size();
    ReplyBlocks blocks(out, destination);
    int lineStart = 0;
    // A "<" that is the body's last byte gets no line of its own.
    for (int k = 0; k + 2 < n; ++k) {
        if (data[k] == '>' && data[k + 1] == '<') {
            blocks.add(data + lineStart, k + 1 - lineStart);
            blocks.lineEnd();
            lineStart = k + 1;
        }
    }
    blocks.add(data + lineStart, n - lineStart);
    blocks.write();
}

Outcome runSendPath(sms &workingCopy, const QList<QByteArray> &words, Destination output)
{
    const SendUrl send = buildSendUrl(workingCopy, words);
    if (send.failure)
        return failure(*send.failure);
    // The URL cannot carry a port text that names no TCP port: an empty one
    // would read as the default port, a large one would wrap.
    if (!portNumber(workingCopy.port))
        return failure(kConnectionRefused);
    pageFetch reply = fetchPage(send.url, QDeadlineTimer(kRequestTimeoutMs), kReplyCapBytes);
    // A send that did not reach the gateway is a failed run, not a quiet one.
    if (!reply.ok)
        return failure(kConnectionRefused);
    printSendReply(bodyText(std::move(reply.body)), std::cout, output);
    return kSuccess;
}

}  // namespace tavrin
