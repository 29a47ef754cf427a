// The prefix filter and cut over address texts, one per input line. Every
// prefix comes from a plain IPv4 text other than "127.0.0.1", in order, and
// is that text up to and including its last dot; a text without a dot gives
// none.
#include <QList>

#include "scan.h"
#include "support.h"

namespace {

bool isPlainIpv4Text(const QByteArray &text)
{
    for (const char c : text) {
        if ((c < '0' || c > '9') && c != '.')
            return false;
    }
    return true;
}

QList<QByteArray> expected(const QList<QByteArray> &texts)
{
    QList<QByteArray> prefixes;
    for (const QByteArray &text : texts) {
        if (text.isEmpty() || text == "127.0.0.1" || !isPlainIpv4Text(text))
            continue;
        // A text without a dot gives no prefix: host numbers alone would
        // name addresses outside any local network.
        if (text.contains('.'))
            prefixes.append(text.left(text.lastIndexOf('.') + 1));
    }
    return prefixes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QList<QByteArray> texts = tavrin::fuzz::bytes(data, size).split('\n');
    tavrin::fuzz::require(tavrin::addressPrefixes(texts) == expected(texts),
                          "filter and cut keep exactly the plain IPv4 prefixes in order");
    return 0;
}
