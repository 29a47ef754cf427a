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

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// True when the bytes directly before position k are exactly `tail`.
template <int N>
bool tailBefore(const QByteArray &body, int k, const char (&tail)[N])
{
    constexpr int n = N - 1;
    return k >= n && k <= body.size() && std::memcmp(body.constData() + k - n, tail, n) == 0;
}

// The field whose tag closes with the ">" at k, by the last characters of
// the tag's name, where the byte after it may start that field's value: a
// digit for the number, the times and the sender, "m" or "n" for the
// gateway. Tested in this order; the names cannot end alike.
QByteArray *fieldOpenedAt(const QByteArray &body, int k, rmes &m)
{
    const char next = k + 1 < body.size() ? body.at(k + 1) : '\0';
    if (isDigit(next)) {
        if (tailBefore(body, k, "id"))
            return &m.id;
        if (tailBefore(body, k, "ssage_date"))
            return &m.sendTime;
        if (tailBefore(body, k, "ceive_date"))
            return &m.receiveTime;
        if (tailBefore(body, k, "tor"))
            return &m.sender;
    } else if ((next == 'm' || next == 'n') && tailBefore(body, k, "way")) {
        return &m.gateway;
    }
    return nullptr;
}

// The end of "<![CDATA[" at k.
bool opensText(const QByteArray &body, int k) { return tailBefore(body, k, "TA"); }

// Appends the bytes from `from` up to the next `stop` to field and returns the
// stop's position, or the body's length when there is none.
int copyUntil(const QByteArray &body, int from, char stop, QByteArray &field)
{
    const char *data = body.constData();
    const void *found = std::memchr(data + from, stop, static_cast<size_t>(body.size() - from));
    const int end = found != nullptr ? static_cast<int>(static_cast<const char *>(found) - data) : body.size();
    field.append(data + from, end - from);
    return end;
}

bool isComplete(const rmes &m)
{
    return !m.id.isEmpty() && !m.sendTime.isEmpty() && !m.receiveTime.isEmpty() && !m.gateway.isEmpty();
}

// Room that a field keeps from one message to the next, so that a reply of
// many messages does not allocate for every value.
constexpr int kFieldRoomBytes = 64;

void emptyRecord(rmes &m)
{
    for (QByteArray *field : {&m.id, &m.sendTime, &m.receiveTime, &m.sender, &m.text, &m.gateway})
        emptyKeepingRoom(*field, kFieldRoomBytes);
}

// Only a ">" or a "[" can start a capture: the next of either from k on,
// found with memchr and kept until k passes it.
class Openings {
public:
    Openings(const char *data, int end) : data(data), end(end) {}

    int from(int k)
    {
        if (tag < k)
            tag = find('>', k);
        if (cdata < k)
            cdata = find('[', k);
        return qMin(tag, cdata);
    }

private:
    int find(char c, int k) const
    {
        if (k >= end)
            return end;
        const void *found = std::memchr(data + k, c, static_cast<size_t>(end - k));
        return found != nullptr ? static_cast<int>(static_cast<const char *>(found) - data) : end;
    }

    const char *const data;
    const int end;
    int tag = -1;
    int cdata = -1;
};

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
    emptyRecord(message);
    // At most one value starts at a position: a capture leaves k on its "<"
    // or "]", where no test matches. The scan's first and last positions
    // count in the clean text.
    const int end = indexBeforeCleanTail(body, kUnscannedTail);
    Openings openings(body.constData(), end);
    for (int k = indexAtCleanPosition(body, kScanStart); (k = openings.from(k)) < end; ++k) {
        if (body.at(k) == '>') {
            QByteArray *field = fieldOpenedAt(body, k, message);
            if (field == nullptr)
                continue;
            k = copyUntil(body, k + 1, '<', *field);
        } else {
            if (!opensText(body, k))
                continue;
            k = copyUntil(body, k + 1, ']', message.text);
        }
        // Only a capture can complete a record.
        if (isComplete(message)) {
            onComplete(message);
            emptyRecord(message);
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
