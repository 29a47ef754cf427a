// In-process throughput of the byte scanners on large inputs, without a
// server and without printing (the send reply's printer writes into a stream
// that only counts). The inputs are made here so that the bench
// reads no files.
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <streambuf>

#include "read_reply.h"
#include "send.h"
#include "status_page.h"

namespace {

constexpr int kReplyBytes = 10 * 1000 * 1000;
constexpr int kPageBytes = 1000 * 1000;
constexpr int kSendReplyBytes = 10 * 1000 * 1000;

constexpr char kReplyHead[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<response>\n<messages>\n";
constexpr char kReplyTail[] = "</messages>\n</response>\n";

// One message in the shape the read scanner relies on: the text before the
// last required element, so that it prints with its own record.
QByteArray message(int number)
{
    return "<message><message_id>" + QByteArray::number(number) +
           "</message_id><originator>13800" + QByteArray::number(100000 + number % 900000) +
           "</originator><text><![CDATA[%E4%BD%A0%E5%A5%BD%2C%20message%20" +
           QByteArray::number(number) +
           "]]></text><message_date>2024-05-01 12:00:00</message_date>"
           "<receive_date>2024-05-01 12:00:05</receive_date><gateway>modem" +
           QByteArray::number(1 + number % 4) + "</gateway></message>\n";
}

// A message whose gateway value begins with neither "m" nor "n": it never
// completes, so every field of every message runs together into one record.
QByteArray incompleteMessage(int number)
{
    return "<message><message_id>" + QByteArray::number(number) +
           "</message_id><text><![CDATA[part%20one]]><![CDATA[part%20two]]>"
           "<![CDATA[part%20three%20" +
           QByteArray::number(number) +
           "]]></text><message_date>2024-05-01 12:00:00</message_date>"
           "<receive_date>2024-05-01 12:00:05</receive_date><gateway>x" +
           QByteArray::number(number % 4) + "</gateway></message>\n";
}

template <typename MakeMessage>
QByteArray reply(int bytes, MakeMessage makeMessage)
{
    QByteArray body(kReplyHead);
    body.reserve(bytes + 512);
    for (int number = 1; body.size() < bytes; ++number)
        body += makeMessage(number);
    body += kReplyTail;
    return body;
}

QByteArray rootPage(int bytes)
{
    QByteArray page("<html><head><title>DUZODIvudud SMS gateway</title></head><body>\n"
                    "<table><tr><td>Modem</td><td style=\"text-align:center;\">Status</td></tr>\n");
    static const char *const states[] = {"Started", "Stopped", "Starting", "Restarting"};
    for (int number = 1; page.size() < bytes; ++number) {
        page += "<tr><td>modem" + QByteArray::number(number) +
                "</td><td style=\"text-align:center;\">" + states[number % 4] + "</td></tr>\n";
    }
    page += "</table>\n<table><tr><td>Database</td></tr><tr><td>Queue</td><td>17</td></tr></table>\n"
            "</body></html>\n";
    return page;
}

// What the read path does with a reply, short of printing it. Returns the
// number of records that would have been printed.
qint64 scanReply(const QByteArray &body)
{
    qint64 records = 0;
    qint64 textBytes = 0;
    if (tavrin::judgeReadReply(body) == nullptr) {
        tavrin::scanMessages(body, [&](const tavrin::rmes &record) {
            ++records;
            textBytes += tavrin::messageText(record).size();
        });
    }
    benchmark::DoNotOptimize(textBytes);
    return records;
}

// A figure for an input that does not exercise the scanner would mislead.
void measureReply(benchmark::State &state, const QByteArray &body, bool completes)
{
    qint64 records = 0;
    for (auto _ : state)
        records = scanReply(body);
    if ((records > 0) != completes)
        state.SkipWithError(completes ? "no record completed" : "a record completed");
    state.counters["records"] = static_cast<double>(records);
    state.SetBytesProcessed(state.iterations() * body.size());
}

void BM_ScanReadReply(benchmark::State &state)
{
    static const QByteArray body = reply(kReplyBytes, message);
    measureReply(state, body, true);
}

void BM_ScanReadReplyIncomplete(benchmark::State &state)
{
    static const QByteArray body = reply(kReplyBytes, incompleteMessage);
    measureReply(state, body, false);
}

void BM_ScanStatusPage(benchmark::State &state)
{
    static const QByteArray page = rootPage(kPageBytes);
    tavrin::statusPage result;
    for (auto _ : state) {
        result = tavrin::scanStatusPage(page, true, tavrin::Destination::Terminal);
        benchmark::DoNotOptimize(result);
    }
    if (result.modemLines.isEmpty() || result.queueText.isEmpty())
        state.SkipWithError("the page yielded no modem lines or no queue");
    state.SetBytesProcessed(state.iterations() * page.size());
}

// Counts what it is given and keeps nothing, like a fast reader at the other
// end of standard output.
class CountingBuffer : public std::streambuf {
public:
    std::streamsize written = 0;

protected:
    std::streamsize xsputn(const char *, std::streamsize count) override
    {
        written += count;
        return count;
    }
    int_type overflow(int_type c) override
    {
        ++written;
        return c;
    }
};

// A reply of nothing but short tags, one line per four bytes, as the send
// path prints it to a file or a pipe, or to a terminal.
void measureSendReply(benchmark::State &state, tavrin::Destination destination)
{
    constexpr int kTags = kSendReplyBytes / 4;
    static const QByteArray body = QByteArray("<a/>").repeated(kTags);
    CountingBuffer buffer;
    std::ostream out(&buffer);
    for (auto _ : state)
        tavrin::printSendReply(body, out, destination);
    if (buffer.written != state.iterations() * (body.size() + kTags - 1))
        state.SkipWithError("the reply did not come out as one line per tag");
    state.SetBytesProcessed(state.iterations() * body.size());
}

void BM_PrintSendReply(benchmark::State &state) { measureSendReply(state, tavrin::Destination::FileOrPipe); }

void BM_PrintSendReplyTerminal(benchmark::State &state)
{
    measureSendReply(state, tavrin::Destination::Terminal);
}

}  // namespace

BENCHMARK(BM_ScanReadReply)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanReadReplyIncomplete)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanStatusPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrintSendReply)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrintSendReplyTerminal)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
