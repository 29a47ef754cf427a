#include "status_page.h"

#include "console.h"
#include "gateway.h"

namespace tavrin {

namespace {

constexpr char kNameRowPrefix[] = "<tr><td>";
constexpr char kStateCellTail[] = "ter;";
constexpr char kLineIndent[] = "                  ";  // 18 spaces
constexpr char kQueueWord[] = "Database";
constexpr char kQueueLabel[] = "队列：";
constexpr int kFirstModemPosition = 10;
constexpr int kFirstQueuePosition = 20;
constexpr int kTagsBeforeQueueFigure = 6;

struct StateWord {
    const char *english;
    const char *coloured;
    const char *plain;
};

// Applied in this order; no replacement produces a word of a later one.
constexpr StateWord kStateWords[] = {
    {"Stopped", "\033[31m已停止", "已停止"},
    {"Started", "\033[32m已启动", "已启动"},
    {"Starting", "正在启动中", "正在启动中"},
    {"Restarting", "重启中", "重启中"},
};

// The byte at position, or NUL where the page has none.
char byteAt(const QByteArray &page, int position)
{
    return position >= 0 && position < page.size() ? page.at(position) : '\0';
}

bool holdsAt(const QByteArray &page, int position, const char *word)
{
    for (int i = 0; word[i] != '\0'; ++i) {
        if (byteAt(page, position + i) != word[i])
            return false;
    }
    return true;
}

bool isNameStart(const QByteArray &page, int p)
{
    const char first = byteAt(page, p);
    return holdsAt(page, p - 8, kNameRowPrefix) && (first == 'n' || first == 'm') &&
           byteAt(page, p + 2) != 'n';
}

bool isStateStart(const QByteArray &page, int p)
{
    const char first = byteAt(page, p);
    return holdsAt(page, p - 6, kStateCellTail) && byteAt(page, p - 1) == '>' &&
           (first == 'S' || first == 'R') && byteAt(page, p + 4) != 'u';
}

// The bytes from p up to the next "<", or to the end of the page.
QByteArray textUntilTag(const QByteArray &page, int p)
{
    const int tag = page.indexOf('<', p);
    return page.mid(p, tag < 0 ? -1 : tag - p);
}

QByteArray modemLineBytes(const QByteArray &page, bool colour)
{
    QByteArray lines;
    int p = kFirstModemPosition;
    while (p < page.size()) {
        const bool name = isNameStart(page, p);
        if (!name && !isStateStart(page, p)) {
            ++p;
            continue;
        }
        const QByteArray text = textUntilTag(page, p);
        if (name) {
            lines += kLineIndent + text;
        } else {
            lines += ' ' + text;
            if (colour)
                lines += kReset;
            lines += '\n';
        }
        p += text.size() + 1;  // past the "<" that ended the text
    }
    return lines;
}

// The text after the sixth ">" that follows the first "Database"; nothing
// unless at least one byte follows that ">".
QString queueText(const QByteArray &page)
{
    int tags = 0;
    bool seen = false;
    for (int q = kFirstQueuePosition; q < page.size(); ++q) {
        if (tags == kTagsBeforeQueueFigure)
            return QString::fromUtf8(kQueueLabel) + QString::fromUtf8(textUntilTag(page, q));
        seen = seen || holdsAt(page, q - 7, kQueueWord);
        if (seen && page.at(q) == '>')
            ++tags;
    }
    return QString();
}

QString translatedStates(const QByteArray &lineBytes, bool colour)
{
    QString lines = QString::fromUtf8(lineBytes);
    for (const StateWord &word : kStateWords) {
        const char *translation = colour ? word.coloured : word.plain;
        lines.replace(QLatin1String(word.english), QString::fromUtf8(translation));
    }
    return lines;
}

}  // namespace

statusPage scanStatusPage(const QByteArray &page)
{
    statusPage result;
    result.hasMarker = hasServerMarker(page);
    if (!result.hasMarker)
        return result;
    const bool colour = isAnsiColorSupport;
    result.modemLines = translatedStates(modemLineBytes(page, colour), colour);
    result.queueText = queueText(page);
    return result;
}

}  // namespace tavrin
