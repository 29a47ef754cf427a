#include "body_text.h"

#include <cstdint>
#include <cstring>

namespace tavrin {

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD in UTF-8
constexpr int kReplacementSize = sizeof kReplacement - 1;
constexpr int kWordBytes = sizeof(std::uint64_t);
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// How many bytes the well-formed UTF-8 sequence at i takes (RFC 3629: no
// overlong forms, no surrogates, nothing above U+10FFFF); 0 when the byte at
// i starts none, so that decoding replaces it, and it alone, by U+FFFD.
int sequenceLength(const unsigned char *p, int i, int n)
{
    const unsigned lead = p[i];
    int length = 0;
    unsigned low = 0x80;
    unsigned high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : low;
        high = lead == 0xED ? 0x9F : high;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : low;
        high = lead == 0xF4 ? 0x8F : high;
    } else {
        return 0;
    }
    if (n - i < length || p[i + 1] < low || p[i + 1] > high)
        return 0;
    for (int k = 2; k < length; ++k) {
        if (p[i + k] < 0x80 || p[i + k] > 0xBF)
            return 0;
    }
    return length;
}

// The index of the next byte from i on that no sequence explains, or n.
// Runs of ASCII are passed eight bytes at a time.
int nextUndecodable(const unsigned char *p, int i, int n)
{
    while (i < n) {
        if (n - i >= kWordBytes) {
            std::uint64_t word;
            std::memcpy(&word, p + i, kWordBytes);
            if ((word & kHighBits) == 0) {
                i += kWordBytes;
                continue;
            }
        }
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        const int length = sequenceLength(p, i, n);
        if (length == 0)
            return i;
        i += length;
    }
    return n;
}

int weight(char byte) { return byte == kUndecodableMark ? kReplacementSize : 1; }

// How many bytes of the word are zero, exactly: the high bit of each byte
// of `found` is set where the byte was zero, with no carry between bytes.
int zeroBytes(std::uint64_t word)
{
    constexpr std::uint64_t kLowSeven = 0x7F7F7F7F7F7F7F7FULL;
    const std::uint64_t found = ~(((word & kLowSeven) + kLowSeven) | word | kLowSeven);
    return __builtin_popcountll(found);
}

qsizetype countMarks(const QByteArray &marked)
{
    const char *data = marked.constData();
    const int n = marked.size();
    const void *first = std::memchr(data, kUndecodableMark, static_cast<size_t>(n));
    if (first == nullptr)
        return 0;
    qsizetype marks = 0;
    int i = static_cast<int>(static_cast<const char *>(first) - data);
    for (; n - i >= kWordBytes; i += kWordBytes) {
        std::uint64_t word;
        std::memcpy(&word, data + i, kWordBytes);
        marks += zeroBytes(~word);  // a mark is all ones
    }
    for (; i < n; ++i)
        marks += data[i] == kUndecodableMark ? 1 : 0;
    return marks;
}

}  // namespace

bool isAscii(const char *text, int size)
{
    int i = 0;
    for (; size - i >= kWordBytes; i += kWordBytes) {
        std::uint64_t word;
        std::memcpy(&word, text + i, kWordBytes);
        if ((word & kHighBits) != 0)
            return false;
    }
    for (; i < size; ++i) {
        if (static_cast<unsigned char>(text[i]) >= 0x80)
            return false;
    }
    return true;
}

QByteArray markedText(QByteArray raw)
{
    const void *nul = std::memchr(raw.constData(), '\0', static_cast<size_t>(raw.size()));
    if (nul != nullptr)
        raw.truncate(static_cast<int>(static_cast<const char *>(nul) - raw.constData()));
    if (raw.startsWith(kByteOrderMark))
        raw.remove(0, kByteOrderMarkSize);
    const int n = raw.size();
    int i = nextUndecodable(reinterpret_cast<const unsigned char *>(raw.constData()), 0, n);
    if (i == n)
        return raw;  // nothing to mark: no copy
    auto *p = reinterpret_cast<unsigned char *>(raw.data());
    while (i < n) {
        p[i] = static_cast<unsigned char>(kUndecodableMark);
        i = nextUndecodable(p, i + 1, n);
    }
    return raw;
}

qsizetype cleanSize(const QByteArray &marked)
{
    return marked.size() + (kReplacementSize - 1) * countMarks(marked);
}

QByteArray cleanText(const QByteArray &marked)
{
    if (!marked.contains(kUndecodableMark))
        return marked;
    QByteArray clean;
    clean.reserve(static_cast<int>(cleanSize(marked)));
    const char *data = marked.constData();
    const int n = marked.size();
    int copied = 0;
    for (int i = 0; i < n; ++i) {
        if (data[i] != kUndecodableMark)
            continue;
        clean.append(data + copied, i - copied).append(kReplacement, kReplacementSize);
        copied = i + 1;
    }
    clean.append(data + copied, n - copied);
    return clean;
}

int indexAtCleanPosition(const QByteArray &marked, qsizetype position)
{
    int i = 0;
    for (qsizetype at = 0; i < marked.size() && at < position; ++i)
        at += weight(marked.at(i));
    return i;
}

int indexBeforeCleanTail(const QByteArray &marked, qsizetype tailBytes)
{
    int i = marked.size();
    for (qsizetype after = 0; i > 0 && after + weight(marked.at(i - 1)) <= tailBytes; --i)
        after += weight(marked.at(i - 1));
    return i;
}

namespace {

// The bytes of the clean text one at a time, read off the marked text.
class CleanBytes {
public:
    explicit CleanBytes(const QByteArray &marked) : marked(marked) {}

    bool atEnd() const { return index == marked.size(); }
    bool atWholeMark() const { return used == 0 && marked.at(index) == kUndecodableMark; }
    void skipMark() { ++index; }

    char next()
    {
        if (marked.at(index) != kUndecodableMark)
            return marked.at(index++);
        const char byte = kReplacement[used++];
        if (used == kReplacementSize) {
            used = 0;
            ++index;
        }
        return byte;
    }

private:
    const QByteArray &marked;
    int index = 0;
    int used = 0;  // bytes of the mark at index already read
};

// What QByteArray::fromPercentEncoding makes of a digit: its value for a hex
// digit, the byte itself (as a signed char) for anything else.
int hexValue(char digit)
{
    if (digit >= '0' && digit <= '9')
        return digit - '0';
    if (digit >= 'a' && digit <= 'f')
        return digit - 'a' + 10;
    if (digit >= 'A' && digit <= 'F')
        return digit - 'A' + 10;
    return digit;
}

// The byte that QByteArray::fromPercentEncoding makes of "%", high and low.
char percentDecoded(char high, char low)
{
    const auto value = (static_cast<unsigned>(hexValue(high)) << 4) | static_cast<unsigned>(hexValue(low));
    return static_cast<char>(value & 0xFF);
}

// Qt's percent-decoding of a text without marks, into `into`, which has room
// for the text. Returns the end of what it wrote.
char *percentDecodedUnmarked(char *into, const char *text, int size)
{
    for (int i = 0; i < size; ++i) {
        if (text[i] == '%' && i + 2 < size) {
            *into++ = percentDecoded(text[i + 1], text[i + 2]);
            i += 2;
        } else {
            *into++ = text[i];
        }
    }
    return into;
}

}  // namespace

void appendPercentDecoded(QByteArray &out, const QByteArray &marked)
{
    if (!marked.contains(kUndecodableMark)) {
        const int before = out.size();
        out.resize(before + marked.size());
        const char *end = percentDecodedUnmarked(out.data() + before, marked.constData(), marked.size());
        out.resize(static_cast<int>(end - out.constData()));
        return;
    }
    out.reserve(out.size() + marked.size());
    // Qt's decoding takes a "%" with at least two bytes after it, whatever
    // they are, and counts them in the clean text.
    const qsizetype size = cleanSize(marked);
    CleanBytes bytes(marked);
    for (qsizetype at = 0; !bytes.atEnd();) {
        if (bytes.atWholeMark()) {
            out.append(kUndecodableMark);
            bytes.skipMark();
            at += kReplacementSize;
            continue;
        }
        const char c = bytes.next();
        if (c != '%' || at + 2 >= size) {
            out.append(c);
            ++at;
            continue;
        }
        const char high = bytes.next();
        out.append(percentDecoded(high, bytes.next()));
        at += 3;
    }
}

QByteArray bodyText(QByteArray raw) { return cleanText(markedText(std::move(raw))); }

}  // namespace tavrin
