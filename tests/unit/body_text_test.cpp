#include <gtest/gtest.h>

#include <QString>

#include "body_text.h"

namespace tavrin {
namespace {

TEST(BodyText, CutsAtTheFirstNulAndRepairsUtf8)
{
    const struct {
        QByteArray raw;
        QByteArray text;
    } cases[] = {
        {QByteArray("\0abc", 4), ""},
        {QByteArray("ab\0c\0", 5), "ab"},
        {"plain <b>", "plain <b>"},
        {QByteArray("\xff\0\xff", 3), "\xef\xbf\xbd"},
        // The decoding drops one leading byte order mark, and only one.
        {"\xef\xbb\xbf" "DUZODIvudud", "DUZODIvudud"},
        {"\xef\xbb\xbf\xef\xbb\xbf\xffK", "\xef\xbb\xbf\xef\xbf\xbdK"},
        {"x\xef\xbb\xbf", "x\xef\xbb\xbf"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(bodyText(c.raw), c.text) << c.raw.toHex().constData();
}

// Bytes from an alphabet of the bytes UTF-8 decoding turns on: leads of each
// length, continuation bytes at the edges of their ranges, the byte order
// mark's, and bytes that are never valid.
QByteArray utf8Mix(int size)
{
    static const char alphabet[] = "a\x80\xbf\xbb\xa0\x8f\x90\xc3\xc1\xe0\xed\xef\xf0\xf4\xf5\xff";
    QByteArray bytes;
    quint32 state = 12345;
    while (bytes.size() < size) {
        state = state * 1103515245u + 12345u;
        bytes += alphabet[(state >> 16) % (sizeof alphabet - 1)];
    }
    return bytes;
}

const QByteArray kMixedCases[] = {
    "\xef\xbb\xbf" "abc",                 // the mark that is dropped, at the start
    "a\xef\xbb\xbf" "b\xef\xbb\xbf",        // and kept elsewhere
    "\xff\xef\xbb\xbf\x80\x80\x80\xef\xbb\xbf",
    "\xef\xbb\xbf\xef\xbb\xbf\xef\xbb\xbf",
    "\x80\x80\x80\x80\x80\x80\x80\x80x",    // a long run of continuation bytes
    "\xf0\x9f\x98\x80\xf0\x9f\x98",        // a four-byte character, then one cut short
    "\xe6\x89\xab\xe6\x8f\x8f\xe0\x80\xaf\xed\xa0\x80\xf4\x90\x80\x80",
    "ab\xc3",
    "\xef\xbf\xbd\xff",                    // U+FFFD as the text has it, and a byte that becomes one
    "0123456\xe6\x89\xab" "89abcdef\xff",  // across the eight-byte steps
    utf8Mix(4000),
    "\xef\xbb\xbf" + utf8Mix(1000),
};

TEST(BodyText, GivesWhatDecodingAndEncodingGive)
{
    for (const QByteArray &raw : kMixedCases)
        EXPECT_EQ(bodyText(raw), QString::fromUtf8(raw).toUtf8()) << raw.left(40).toHex().constData();
}

TEST(MarkedText, MarksEachByteThatDecodingReplacesAndNothingElse)
{
    const struct {
        QByteArray raw;
        QByteArray marked;
    } cases[] = {
        {"plain", "plain"},
        {"\xe6\x89\xab", "\xe6\x89\xab"},
        {"a\xe6\x89<", "a\xff\xff<"},           // a sequence cut short, byte by byte
        {"\xc0\xaf\xe0\x80\xaf", "\xff\xff\xff\xff\xff"},  // overlong forms
        {"\xed\xa0\x80", "\xff\xff\xff"},      // a surrogate
        {"\xef\xbf\xbd", "\xef\xbf\xbd"},      // U+FFFD itself is text
        {"\xef\xbb\xbf" "a\xff", "a\xff"},
        {QByteArray("a\x80\0\x80", 4), "a\xff"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(markedText(c.raw), c.marked) << c.raw.toHex().constData();
    for (const QByteArray &raw : kMixedCases) {
        const QByteArray marked = markedText(raw);
        EXPECT_LE(marked.size(), raw.size());
        EXPECT_EQ(cleanText(marked), bodyText(raw)) << raw.left(40).toHex().constData();
        EXPECT_EQ(cleanSize(marked), cleanText(marked).size());
        // After a first byte, so that no byte order mark is dropped a second time.
        EXPECT_EQ(QString::fromUtf8("a" + marked), QLatin1Char('a') + QString::fromUtf8(raw));
    }
}

TEST(MarkedText, FindsPositionsOfTheCleanText)
{
    const QByteArray marked = "ab\xff" "cd\xff\xff";  // clean: a b [3] c d [3] [3]
    const std::pair<qsizetype, int> atPosition[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {5, 3}, {6, 4},
                                                    {7, 5}, {10, 6}, {13, 7}, {99, 7}};
    for (const auto &[position, index] : atPosition)
        EXPECT_EQ(indexAtCleanPosition(marked, position), index) << position;
    const std::pair<qsizetype, int> beforeTail[] = {{0, 7}, {2, 7}, {3, 6}, {5, 6}, {6, 5},
                                                    {7, 4}, {8, 3}, {11, 2}, {13, 0}, {99, 0}};
    for (const auto &[tail, index] : beforeTail)
        EXPECT_EQ(indexBeforeCleanTail(marked, tail), index) << tail;
    EXPECT_EQ(indexAtCleanPosition("plain text", 20), 10);
    EXPECT_EQ(indexBeforeCleanTail("plain text", 3), 7);
}

TEST(MarkedText, PercentDecodesAsQtDecodesTheCleanText)
{
    const QByteArray cases[] = {
        "%41%42c",
        "%e6%89%ab and %E6%89%AB",
        "%zz%4g%",      // Qt takes any two bytes after a "%"
        "ab%4",         // a "%" without two bytes after it stays
        "%\xff" "x",       // the two bytes after the "%" are the mark's first two
        "%4\xff",       // one digit and the mark's first byte
        "\xff%41\xff",
        "%\xff",
        "%%\xff\xff%",
        "%E6%89\xff%AB",
        "",
    };
    for (const QByteArray &marked : cases) {
        QByteArray decoded;
        appendPercentDecoded(decoded, marked);
        const QByteArray expected = QByteArray::fromPercentEncoding(cleanText(marked));
        EXPECT_EQ(QString::fromUtf8(decoded), QString::fromUtf8(expected)) << marked.toHex().constData();
    }
    QByteArray appended = "label ";
    appendPercentDecoded(appended, "%41\xff");
    EXPECT_EQ(appended, "label A\xff");
}

}  // namespace
}  // namespace tavrin
