/*
 * Replaces the bytes of server text that a destination must not receive with U+FFFD and leaves
 * every other byte as it is. appendShown walks the text once and asks hiddenLength at each byte
 * how many bytes to hide. Runs of passing bytes are copied with one append each. shownText applies
 * this to a whole array. For a file or pipe only NUL is hidden. For a terminal, the C0 controls
 * other than tab, line feed and carriage return, DEL, and the two-byte C1 characters are hidden
 * too.
 */
#include "terminal_text.h"

#include <cstring>

namespace tavrin {

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD in UTF-8
constexpr int kReplacementSize = sizeof kReplacement - 1;
// U+0080 to U+009F: the lead byte C2, then 80 to 9F.
constexpr unsigned char kC1Lead = 0xC2;
constexpr unsigned char kC1SecondFirst = 0x80;
constexpr unsigned char kC1SecondLast = 0x9F;
constexpr unsigned char kDelete = 0x7F;

bool isKeptC0(unsigned char c) { return c == '\t' || c == '\n' || c == '\r'; }

// How many bytes from position i form a character the destination must not
// receive as it is; 0 where the byte at i passes.
int hiddenLength(const unsigned char *text, int i, int size, Destination destination)
{
    const unsigned char c = text[i];
    // NUL is hidden for every destination; the checks after this one apply to a terminal only.
    if (c == '\0')
        return 1;
    if (destination != Destination::Terminal)
        return 0;
    if ((c < 0x20 && !isKeptC0(c)) || c == kDelete)
        return 1;
    // The second byte is read only when i + 1 < size, so "\xC2\x9B" gives 2 while a lone C2 at the
    // end of the text passes.
    if (c == kC1Lead && i + 1 < size && text[i + 1] >= kC1SecondFirst && text[i + 1] <= kC1SecondLast)
        return 2;
    return 0;
}

}  // namespace

bool isShownAsItIs(const char *text, int size, Destination destination)
{
    return destination == Destination::FileOrPipe &&
           std::memchr(text, '\0', static_cast<size_t>(size)) == nullptr;
}

void appendShown(QByteArray &out, const char *text, int size, Destination destination)
{
    // For a file or pipe with no NUL, the text goes out in one append.
    if (isShownAsItIs(text, size, destination)) {
        out.append(text, size);
        return;
    }
    const auto *bytes = reinterpret_cast<const unsigned char *>(text);
    int copied = 0;
    // copied marks the start of the run not yet appended. For example, "a\x1Bb" sent to a terminal
    // hides one byte at i = 1, appends "a" and U+FFFD, sets copied to 2, and the final append adds
    // "b".
    for (int i = 0; i < size;) {
        const int hidden = hiddenLength(bytes, i, size, destination);
        if (hidden == 0) {
            ++i;
            continue;
        }
        out.append(text + copied, i - copied).append(kReplacement, kReplacementSize);
        i += hidden;
        copied = i;
    }
    out.append(text + copied, size - copied);
}

QByteArray shownText(const QByteArray &text, Destination destination)
{
    // Where nothing would change, the same array is returned and no new one is built.
    if (isShownAsItIs(text.constData(), text.size(), destination))
        return text;
    QByteArray shown;
    // This is only a starting size, since each hidden byte grows to three.
    shown.reserve(text.size());
    appendShown(shown, text.constData(), text.size(), destination);
    return shown;
}

}  // namespace tavrin
