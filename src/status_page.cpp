#include "status_page.h"

#include <cstring>

#include "console.h"

namespace tavrin {

namespace {

// In a pattern, stands for any one byte.
constexpr char kAnyByte = '?';
// Directly before a name.
constexpr char kNameRowPrefix[] = "<tr><td>";
// Directly before a state: the end of the state cell's opening tag, the byte
// before its ">" not looked at.
constexpr char kStateCellTail[] = "ter;?>";
// What stands where a name or a state could but is none: a first cell whose
// third byte is "n", and the heading "Status".
constexpr char kNotAName[] = "??n";
constexpr char kNotAState[] = "????u";
constexpr char kLineIndent[] = "                  ";  // 18 spaces
constexpr char kQueueWord[] = "Database";
constexpr char kQueueLabel[] = "队列：";
constexpr int kFirstModemPosition = 10;
constexpr int kFirstQueuePosition = 20;
constexpr int kTagsBeforeQueueFigure = 6;

struct StateWord {
    const char *english;
    const char *colourEscape;  // written before the translation while colour is on
    const char *translation;
};

// Applied in this order; no replacement produces a word of a later one.
constexpr StateWord kStateWords[] = {
    {"Stopped", kRed, "已停止"},
    {"Started", kGreen, "已启动"},
    {"Starting", "", "正在启动中"},
    {"Restarting", "", "重启中"},
};

// The byte at position, or NUL where the page has none.
char byteAt(const QByteArray &page, int position)
{
    return position >= 0 && position < page.size() ? page.at(position) : '\0';
}

// Whether the bytes from position on match pattern. Where the page has no
// byte, only kAnyByte matches.
template <int N>
bool matchesAt(const QByteArray &page, int position, const char (&pattern)[N])
{
    for (int i = 0; i < N - 1; ++i) {
        if (pattern[i] != kAnyByte && byteAt(page, position + i) != pattern[i])
            return false;
    }
    return true;
}

// Whether the bytes directly before position match pattern.
template <int N>
bool matchesBefore(const QByteArray &page, int position, const char (&pattern)[N])
{
    return matchesAt(page, position - (N - 1), pattern);
}

bool isNameStart(const QByteArray &page, int p)
{
    const char first = byteAt(page, p);
    return matchesBefore(page, p, kNameRowPrefix) && (first == 'n' || first == 'm') &&
           !matchesAt(page, p, kNotAName);
}

bool isStateStart(const QByteArray &page, int p)
{
    const char first = byteAt(page, p);
    return matchesBefore(page, p, kStateCellTail) && (first == 'S' || first == 'R') &&
           !matchesAt(page, p, kNotAState);
}

// The bytes from p up to the next "<", or to the end of the page.
QByteArray textUntilTag(const QByteArray &page, int p)
{
    const int tag = page.indexOf('<', p);
    return page.mid(p, tag < 0 ? -1 : tag - p);
}

QByteArray modemLineBytes(const QByteArray &page, bool colour, Destination destination)
{
    QByteArray lines;
    int p = kFirstModemPosition;
    while (p < page.size()) {
        // Both tests need a ">" right before p: jump to the byte after the next one.
        static_assert(kNameRowPrefix[sizeof kNameRowPrefix - 2] == '>' &&
                      kStateCellTail[sizeof kStateCellTail - 2] == '>');
        if (byteAt(page, p - 1) != '>') {
            const char *next = static_cast<const char *>(
                std::memchr(page.constData() + p, '>', static_cast<size_t>(page.size() - p)));
            if (next == nullptr)
                break;
            p = static_cast<int>(next - page.constData()) + 1;
            continue;
        }
        const bool name = isNameStart(page, p);
        if (!name && !isStateStart(page, p)) {
            ++p;
            continue;
        }
        int tag = page.indexOf('<', p);
        if (tag < 0)
            tag = page.size();
        if (name) {
            lines.append(kLineIndent, sizeof kLineIndent - 1);
            appendShown(lines, page.constData() + p, tag - p, destination);
        } else {
            lines.append(' ');
            appendShown(lines, page.constData() + p, tag - p, destination);
            if (colour)
                lines.append(kReset, sizeof kReset - 1);
            lines.append('\n');
        }
        p = tag + 1;  // past the "<" that ended the text
    }
    return lines;
}

// The text after the sixth ">" that follows the first "Database"; nothing
// unless at least one byte follows that ">".
QString queueText(const QByteArray &page, Destination destination)
{
    int tags = 0;
    bool seen = false;
    for (int q = kFirstQueuePosition; q < page.size(); ++q) {
        if (tags == kTagsBeforeQueueFigure)
            return QString::fromUtf8(kQueueLabel) +
                   QString::fromUtf8(shownText(textUntilTag(page, q), destination));
        // The word's last byte is at q.
        seen = seen || matchesBefore(page, q + 1, kQueueWord);
        if (seen && page.at(q) == '>')
            ++tags;
    }
    return QString();
}

QString translatedStates(const QByteArray &lineBytes, bool colour)
{
    // One pass does what the four replacements in turn would: the words
    // cannot overlap, and no replacement holds an "S" or "R" that could
    // start another word. They are ASCII, so the bytes can be replaced
    // before decoding.
    QByteArray lines;
    lines.reserve(lineBytes.size() + lineBytes.size() / 4);
    const char *data = lineBytes.constData();
    const int size = lineBytes.size();
    int copied = 0;
    for (int i = 0; i < size; ++i) {
        if (data[i] != 'S' && data[i] != 'R')
            continue;
        for (const StateWord &word : kStateWords) {
            const int length = static_cast<int>(std::strlen(word.english));
            if (length <= size - i && std::memcmp(data + i, word.english, length) == 0) {
                lines.append(data + copied, i - copied);
                if (colour)
                    lines.append(word.colourEscape);
                lines.append(word.translation);
                i += length - 1;
                copied = i + 1;
                break;
            }
        }
    }
    lines.append(data + copied, size - copied);
    return QString::fromUtf8(lines);
}

}  // namespace

bool hasServerMarker(const QByteArray &page) { return page.contains(kServerMarker); }

statusPage scanStatusPage(const QByteArray &page, bool colour, Destination destination)
{
    statusPage result;
    result.hasMarker = hasServerMarker(page);
    if (!result.hasMarker)
        return result;
    result.modemLines = translatedStates(modemLineBytes(page, colour, destination), colour);
    result.queueText = queueText(page, destination);
    return result;
}

}  // namespace tavrin
