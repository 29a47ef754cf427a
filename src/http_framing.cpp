#include "http_framing.h"

#include <QHostAddress>
#include <QList>
#include <QLocale>
#include <QUrl>
#include <cstring>
#include <optional>
#include <utility>

#include "body_decoder.h"
#include "byte_checks.h"

namespace tavrin {

namespace {

// The Host field as Qt writes it: the URL's host, bracketed when it is an
// IPv6 address, and the URL's port where the URL names one.
QByteArray hostField(const QUrl &url)
{
    const QString host = url.host();
    const QHostAddress address(host);
    QByteArray field;
    if (address.isNull())
        field = QUrl::toAce(host);
    else if (address.protocol() == QAbstractSocket::IPv6Protocol)
        field = '[' + host.toLatin1() + ']';
    else
        field = host.toLatin1();
    if (url.port() != -1)
        field += ':' + QByteArray::number(url.port());
    return field;
}

}  // namespace

QByteArray acceptLanguage(const QString &localeName)
{
    const QString name = QString(localeName).replace(QLatin1Char('_'), QLatin1Char('-'));
    if (name == QLatin1String("C"))
        return "en,*";
    if (name.startsWith(QLatin1String("en-")))
        return (name + QLatin1String(",*")).toLatin1();
    return (name + QLatin1String(",en,*")).toLatin1();
}

QByteArray requestHead(const QUrl &url)
{
    QUrl::FormattingOptions format(QUrl::RemoveFragment | QUrl::RemoveUserInfo | QUrl::FullyEncoded |
                                   QUrl::RemoveScheme | QUrl::RemoveAuthority);
    QUrl target = url;
    if (target.path().isEmpty())
        target.setPath(QStringLiteral("/"));
    else
        format |= QUrl::NormalizePathSegments;
    return "GET " + target.toEncoded(format) + " HTTP/1.1\r\n" +
           "Host: " + hostField(url) + "\r\n" +
           "Connection: Keep-Alive\r\n"
           "Accept-Encoding: gzip, deflate\r\n"
           "Accept-Language: " + acceptLanguage(QLocale::system().name()) + "\r\n"
           "User-Agent: Mozilla/5.0\r\n"
           "\r\n";
}

namespace {

constexpr char kHttpVersionStart[] = "HTTP/";
// "HTTP/n.n xxx": the version's digits and dot, the space before the status.
constexpr int kShortestStatusLine = 11;
constexpr int kMajorAt = 5;
constexpr int kDotAt = 6;
constexpr int kMinorAt = 7;
constexpr int kSpaceAt = 8;
constexpr int kLongestStatusCode = 9;
// Hex digits of the largest chunk size taken; a larger chunk is past any cap.
constexpr int kLongestChunkSize = 15;
// Decimal digits of the largest Content-Length taken, likewise.
constexpr int kLongestContentLength = 18;

constexpr int kFirstErrorStatus = 400;
constexpr int kNoContent = 204;
constexpr int kNotModified = 304;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// A number of one to `longest` digits.
bool isNumberOfAtMost(const QByteArray &text, int longest)
{
    return !text.isEmpty() && text.size() <= longest && isDigitsOnly(text);
}

// The bytes Qt passes over before a status line: what a previous reply on
// the connection may have left.
bool isBlankBeforeStatus(char c) { return c == 11 || c == '\r' || c == ' ' || c == 31; }

// The status of a status line read as Qt reads it, or none for a line that
// is no status line.
std::optional<int> statusOf(const QByteArray &line)
{
    if (line.size() < kShortestStatusLine || !line.startsWith(kHttpVersionStart) ||
        !isDigit(line.at(kMajorAt)) || line.at(kDotAt) != '.' || !isDigit(line.at(kMinorAt)) ||
        line.at(kSpaceAt) != ' ')
        return std::nullopt;
    const int end = line.indexOf(' ', kSpaceAt + 1);
    const QByteArray code = line.mid(kSpaceAt + 1, end < 0 ? -1 : end - kSpaceAt - 1);
    if (!isNumberOfAtMost(code, kLongestStatusCode))
        return std::nullopt;
    return code.toInt();
}

// The body length that Content-Length values declare: every value, and every
// item of a comma-separated one, the same number. None where they disagree or
// one is no number, which leaves the framing unknown.
std::optional<qint64> declaredLength(const QList<QByteArray> &values)
{
    std::optional<QByteArray> number;
    for (const QByteArray &value : values) {
        for (const QByteArray &item : value.split(',')) {
            const QByteArray digits = item.trimmed();
            if (!isNumberOfAtMost(digits, kLongestContentLength) || (number && *number != digits))
                return std::nullopt;
            number = digits;
        }
    }
    return number ? std::optional<qint64>(number->toLongLong()) : std::nullopt;
}

}  // namespace

struct ReplyReader::Parse {
    enum class Step { StatusLine, HeaderLines, Length, ChunkSize, ChunkData, ChunkEnd, Trailer, UntilClose };

    Step step = Step::StatusLine;
    QByteArray line;                   // the line being read, without its line end
    qint64 lineBudget = kReplyHeadCapBytes;  // what the lines of this step may still take
    int status = 0;
    // The fields the framing rests on, each occurrence's value.
    QList<QByteArray> contentLength;
    QList<QByteArray> transferEncoding;
    QList<QByteArray> contentEncoding;
    QByteArray *folded = nullptr;      // the value a continuation line extends
    qint64 remaining = 0;              // of the body, or of the chunk
    std::optional<BodyDecoder> decoder;

    bool inBody() const { return step == Step::Length || step == Step::ChunkData || step == Step::UntilClose; }

    QList<QByteArray> *field(const QByteArray &name)
    {
        if (qstricmp(name.constData(), "Content-Length") == 0)
            return &contentLength;
        if (qstricmp(name.constData(), "Transfer-Encoding") == 0)
            return &transferEncoding;
        if (qstricmp(name.constData(), "Content-Encoding") == 0)
            return &contentEncoding;
        return nullptr;
    }
};

ReplyReader::ReplyReader(int capBytes) : capBytes(capBytes), parse(std::make_unique<Parse>()) {}

ReplyReader::~ReplyReader() = default;

ReplyReader::State ReplyReader::fail()
{
    current = State::Failed;
    parse.reset();
    return current;
}

ReplyReader::State ReplyReader::finish()
{
    if (parse->decoder->finish() != BodyDecoder::State::Reading)
        return fail();
    current = State::Done;
    return current;
}

ReplyReader::State ReplyReader::feed(const char *data, int size)
{
    int i = 0;
    while (i < size && current == State::Reading) {
        if (parse->inBody()) {
            i += takeBodyBytes(data + i, size - i);
            continue;
        }
        const auto *lineEnd = static_cast<const char *>(std::memchr(data + i, '\n', static_cast<size_t>(size - i)));
        const int taken = lineEnd != nullptr ? static_cast<int>(lineEnd - (data + i)) + 1 : size - i;
        if (taken > parse->lineBudget)
            return fail();
        parse->lineBudget -= taken;
        parse->line.append(data + i, lineEnd != nullptr ? taken - 1 : taken);
        i += taken;
        if (lineEnd == nullptr)
            break;
        QByteArray line = std::exchange(parse->line, QByteArray());
        if (line.endsWith('\r'))
            line.chop(1);
        takeLine(line);
    }
    return current;
}

void ReplyReader::takeLine(const QByteArray &line)
{
    switch (parse->step) {
    case Parse::Step::StatusLine:
        takeStatusLine(line);
        break;
    case Parse::Step::HeaderLines:
        takeHeaderLine(line);
        break;
    case Parse::Step::ChunkSize:
        takeChunkSizeLine(line);
        break;
    case Parse::Step::ChunkEnd:
        if (!line.isEmpty()) {
            fail();
            break;
        }
        parse->step = Parse::Step::ChunkSize;
        parse->lineBudget = kReplyHeadCapBytes;
        break;
    case Parse::Step::Trailer:
        if (line.isEmpty())
            finish();
        break;
    case Parse::Step::Length:
    case Parse::Step::ChunkData:
    case Parse::Step::UntilClose:
        break;
    }
}

void ReplyReader::takeStatusLine(const QByteArray &line)
{
    int start = 0;
    while (start < line.size() && isBlankBeforeStatus(line.at(start)))
        ++start;
    if (start == line.size())
        return;  // a blank line before the status line
    const std::optional<int> status = statusOf(line.mid(start));
    if (!status) {
        fail();
        return;
    }
    parse->status = *status;
    parse->step = Parse::Step::HeaderLines;
}

void ReplyReader::takeHeaderLine(const QByteArray &line)
{
    if (line.isEmpty()) {
        startBody();
        return;
    }
    if (line.at(0) == ' ' || line.at(0) == '\t') {
        // An obsolete folded line goes on with the value of the line before.
        if (parse->folded != nullptr)
            parse->folded->append(' ').append(line.trimmed());
        return;
    }
    parse->folded = nullptr;
    const int colon = line.indexOf(':');
    if (colon < 0)
        return;  // no field: passed over
    if (QList<QByteArray> *values = parse->field(line.left(colon).trimmed())) {
        values->append(line.mid(colon + 1).trimmed());
        parse->folded = &values->last();
    }
}

void ReplyReader::startBody()
{
    Parse &p = *parse;
    if (p.status >= 100 && p.status < 200) {
        // An interim reply: the final one follows.
        const qint64 budget = p.lineBudget;
        parse = std::make_unique<Parse>();
        parse->lineBudget = budget;
        return;
    }
    if (p.status >= kFirstErrorStatus) {
        fail();
        return;
    }
    p.decoder.emplace(isCompressedEncoding(p.contentEncoding.join(", ")), capBytes);
    p.folded = nullptr;
    if (p.status == kNoContent || p.status == kNotModified) {
        finish();
        return;
    }
    if (p.transferEncoding.join(", ").toLower().contains("chunked")) {
        p.step = Parse::Step::ChunkSize;
        p.lineBudget = kReplyHeadCapBytes;
        return;
    }
    if (p.contentLength.isEmpty()) {
        p.step = Parse::Step::UntilClose;
        return;
    }
    const std::optional<qint64> length = declaredLength(p.contentLength);
    if (!length) {
        fail();
        return;
    }
    p.remaining = *length;
    p.step = Parse::Step::Length;
    if (p.remaining == 0)
        finish();
    else
        p.decoder->expect(p.remaining);
}

void ReplyReader::takeChunkSizeLine(const QByteArray &line)
{
    // Chunk extensions after a ";" are passed over.
    const int extensions = line.indexOf(';');
    const QByteArray size = (extensions < 0 ? line : line.left(extensions)).trimmed();
    bool hex = !size.isEmpty() && size.size() <= kLongestChunkSize;
    for (const char c : size)
        hex = hex && isHexDigit(c);
    if (!hex) {
        fail();
        return;
    }
    parse->remaining = size.toLongLong(nullptr, 16);
    if (parse->remaining == 0) {
        parse->step = Parse::Step::Trailer;
        parse->lineBudget = kReplyHeadCapBytes;
    } else {
        parse->step = Parse::Step::ChunkData;
    }
}

int ReplyReader::takeBodyBytes(const char *data, int size)
{
    Parse &p = *parse;
    const int taken = p.step == Parse::Step::UntilClose ? size : static_cast<int>(qMin<qint64>(size, p.remaining));
    if (p.decoder->feed(data, taken) != BodyDecoder::State::Reading) {
        fail();
        return taken;
    }
    p.remaining -= taken;
    if (p.step == Parse::Step::Length && p.remaining == 0) {
        finish();
    } else if (p.step == Parse::Step::ChunkData && p.remaining == 0) {
        p.step = Parse::Step::ChunkEnd;
        p.lineBudget = kReplyHeadCapBytes;
    }
    return taken;
}

ReplyReader::State ReplyReader::endOfInput()
{
    if (current != State::Reading)
        return current;
    // After the last chunk only its trailer is missing: the body is whole.
    if (parse->step == Parse::Step::UntilClose || parse->step == Parse::Step::Trailer)
        return finish();
    return fail();
}

QByteArray ReplyReader::takeBody()
{
    if (current != State::Done)
        return QByteArray();
    return parse->decoder->takeBody();
}

}  // namespace tavrin
