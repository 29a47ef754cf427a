// The read reply checks and the message scan, on the marked text, against
// the rule applied to the clean text byte by byte: the same judgement, and
// the same records with the same characters in every field. Every record
// handed on is complete, and no reply byte is captured twice.
#include <QString>
#include <vector>

#include "body_text.h"
#include "read_reply.h"
#include "support.h"

namespace {

using tavrin::rmes;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool endsAt(const QByteArray &text, int k, const char *tail)
{
    const int n = static_cast<int>(qstrlen(tail));
    return k >= n && text.mid(k - n, n) == tail;
}

int copyUntil(const QByteArray &text, int from, char stop, QByteArray &field)
{
    int end = text.indexOf(stop, from);
    if (end < 0)
        end = text.size();
    field += text.mid(from, end - from);
    return end;
}

// The scan as the rule has it, one position after the other in the clean text.
std::vector<rmes> referenceScan(const QByteArray &clean)
{
    std::vector<rmes> records;
    rmes m;
    const auto at = [&clean](int k) { return k < clean.size() ? clean.at(k) : '\0'; };
    for (int k = 20; k < clean.size() - 3; ++k) {
        if (at(k) == '>' && endsAt(clean, k, "id") && isDigit(at(k + 1)))
            k = copyUntil(clean, k + 1, '<', m.id);
        if (at(k) == '>' && endsAt(clean, k, "ssage_date") && isDigit(at(k + 1)))
            k = copyUntil(clean, k + 1, '<', m.sendTime);
        if (at(k) == '>' && endsAt(clean, k, "ceive_date") && isDigit(at(k + 1)))
            k = copyUntil(clean, k + 1, '<', m.receiveTime);
        if (at(k) == '>' && endsAt(clean, k, "tor") && isDigit(at(k + 1)))
            k = copyUntil(clean, k + 1, '<', m.sender);
        if (at(k) == '[' && endsAt(clean, k, "TA"))
            k = copyUntil(clean, k + 1, ']', m.text);
        if (at(k) == '>' && endsAt(clean, k, "way") && (at(k + 1) == 'm' || at(k + 1) == 'n'))
            k = copyUntil(clean, k + 1, '<', m.gateway);
        if (!m.id.isEmpty() && !m.sendTime.isEmpty() && !m.receiveTime.isEmpty() && !m.gateway.isEmpty()) {
            records.push_back(m);
            m = rmes();
        }
    }
    return records;
}

// Characters as a debug line shows them; after a first byte, so that no byte
// order mark is dropped.
QString shown(const QByteArray &bytes) { return QString::fromUtf8("a" + bytes); }

int capturedBytes(const rmes &m)
{
    return m.id.size() + m.sendTime.size() + m.receiveTime.size() + m.sender.size() + m.text.size() +
           m.gateway.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using tavrin::fuzz::require;
    const QByteArray marked = tavrin::markedText(tavrin::fuzz::bytes(data, size));
    const QByteArray clean = tavrin::cleanText(marked);
    const tavrin::MessagePair *rejection = tavrin::judgeReadReply(marked);
    require(rejection == tavrin::judgeReadReply(clean), "the marks change no judgement");
    if (rejection)
        return 0;
    std::vector<rmes> records;
    int captured = 0;
    tavrin::scanMessages(marked, [&records, &captured](rmes &m) {
        captured += capturedBytes(m);
        records.push_back(m);
    });
    require(captured <= marked.size(), "no reply byte is captured twice");
    const std::vector<rmes> expected = referenceScan(clean);
    require(records.size() == expected.size(), "the same records");
    for (size_t i = 0; i < records.size(); ++i) {
        const rmes &m = records[i];
        const rmes &e = expected[i];
        require(shown(m.id) == shown(e.id) && shown(m.sendTime) == shown(e.sendTime) &&
                    shown(m.receiveTime) == shown(e.receiveTime) && shown(m.sender) == shown(e.sender) &&
                    shown(m.gateway) == shown(e.gateway),
                "the same values");
        require(shown(tavrin::messageText(m)) == shown(QByteArray::fromPercentEncoding(e.text)),
                "the same text");
    }
    return 0;
}
