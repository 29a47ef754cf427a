// shownText against the rule, compared as the debug channel decodes the
// bytes: replacing within the UTF-8 bytes gives the same characters as
// replacing after decoding, whatever the bytes around a control.
#include <QString>

#include "support.h"
#include "terminal_text.h"

namespace {

// All bytes, a NUL included (QString::fromUtf8 of a QByteArray alone would stop there).
QString decoded(const QByteArray &bytes) { return QString::fromUtf8(bytes.constData(), bytes.size()); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using tavrin::Destination;
    using tavrin::fuzz::require;
    using tavrin::fuzz::shownReference;
    const QByteArray text = tavrin::fuzz::bytes(data, size);
    const QByteArray onTerminal = tavrin::shownText(text, Destination::Terminal);
    const QByteArray onPipe = tavrin::shownText(text, Destination::FileOrPipe);
    require(decoded(onTerminal) == shownReference(decoded(text), true),
            "a terminal gets the controls as U+FFFD and every other character as it came");
    require(onPipe == QByteArray(text).replace('\0', "\xEF\xBF\xBD"),
            "a file or pipe gets the bytes as they came, a NUL as U+FFFD");
    return 0;
}
