#include "read_reply.h"

#include <cstring>

#include "body_text.h"

namespace tavrin {

namespace {

constexpr char kMessagesElement[] = "<messages>";
constexpr char kInvalidPasswordElement[] =
    "<error_description>Invalid password.</error_description>";
constexpr int kShortestReply = 200;
constexpr int kScanStart = 20;
// The last three bytes are never a position of the scan.
constexpr int kUnscannedTail = 3;

bool isDigitAt(const QByteArray &body, int k)
{
    return k >= 0 && k < body.size() && body.at(k) >= '0' && body.at(k) <= '9';
}

bool isByteAt(const QByteArray &body, int k, char c) { return k >= 0 && k < body.size() && body.at(k) == c; }

// True when the bytes directly before position k are exactly `tail`.
template <int N>
bool tailBefore(const QByteArray &body, int k, const char (&tail)[N])
{
    constexpr int n = N - 1;
    return k >= n && k <= body.size() && std::memcmp(body.constData() + k - n, tail, n) == 0;
}

// A tag whose name ends in `tail`, closed at k and directly followed by a digit.
template <int N>
bool opensDigitValue(const QByteArray &body, int k, const char (&tail)[N])
{
    return isByteAt(body, k, '>') && tailBefore(body, k, tail) && isDigitAt(body, k + 1);
}

bool opensGatewayValue(const QByteArray &body, int k)
{
    return isByteAt(body, k, '>') && tailBefore(body, k, "way") &&
           (isByteAt(body, k + 1, 'm') || isByteAt(body, k + 1, 'n'));
}

// The end of "<![CDATA[" at k.
bool opensText(const QByteArray &body, int k) { return isByteAt(body, k, '[') && tailBefore(body, k, "TA"); }

// Appends the bytes from `from` up to the next `stop` to field and returns the
// stop's position, or the body's length when there is none.
int copyUntil(const QByteArray &body, int from, char stop, QByteArray &field)
{
    int end = body.indexOf(stop, from);
    if (end < 0)
        end = body.size();
    field.append(body.constData() + from, end - from);
    return end;
}

bool isComplete(const rmes &m)
{
    return !m.id.isEmpty() && !m.sendTime.isEmpty() && !m.receiveTime.isEmpty() && !m.gateway.isEmpty();
}

}  // namespace

const MessagePair *judgeReadReply(const QByteArray &body)
{
    if (!body.contains(kMessagesElement))
        return &kServerNotFound;
    if (body.contains(kInvalidPasswordElement))
        return &kInvalidPassword;
    if (cleanSize(body) < kShortestReply)
        return &kNoMessages;
    return nullptr;
}

void scanMessages(const QByteArray &body, const std::function<void(rmes &)> &onComplete)
{
    rmes message;
    // Each test looks at k as an earlier capture at the same position left it;
    // a capture leaves k on its "<" or "]", where no later test can match.
    // The scan's first and last positions count in the clean text.
    const char *data = body.constData();
    const int end = indexBeforeCleanTail(body, kUnscannedTail);
    for (int k = indexAtCleanPosition(body, kScanStart); k < end; ++k) {
        // Only a ">" or a "[" can start a capture, and only a capture can complete a record.
        if (data[k] != '>' && data[k] != '[')
            continue;
        if (opensDigitValue(body, k, "id"))
            k = copyUntil(body, k + 1, '<', message.id);
        if (opensDigitValue(body, k, "ssage_date"))
            k = copyUntil(body, k + 1, '<', message.sendTime);
        if (opensDigitValue(body, k, "ceive_date"))
            k = copyUntil(body, k + 1, '<', message.receiveTime);
        if (opensDigitValue(body, k, "tor"))
            k = copyUntil(body, k + 1, '<', message.sender);
        if (opensText(body, k))
            k = copyUntil(body, k + 1, ']', message.text);
        if (opensGatewayValue(body, k))
            k = copyUntil(body, k + 1, '<', message.gateway);
        if (isComplete(message)) {
            onComplete(message);
            message = rmes();
        }
    }
}

QByteArray messageText(const rmes &message)
{
    QByteArray text;
    appendPercentDecoded(text, message.text);
    return text;
}

}  // namespace tavrin
