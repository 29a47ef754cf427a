// printSendReply against the byte-by-byte rule: every byte as it is (a NUL as
// U+FFFD), and a line end after a ">" whose next byte is "<", unless that "<"
// is the last. On a terminal, the same with the server's controls as U+FFFD.
#include <QString>
#include <sstream>

#include "send.h"
#include "support.h"

namespace {

std::string expected(const QByteArray &body)
{
    std::string out;
    const int n = body.size();
    for (int k = 0; k < n; ++k) {
        if (body.at(k) == '\0')
            out += "\xEF\xBF\xBD";
        else
            out += body.at(k);
        if (body.at(k) == '>' && k + 2 < n && body.at(k + 1) == '<')
            out += '\n';
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body = tavrin::fuzz::bytes(data, size);
    const std::string byRule = expected(body);
    std::ostringstream out;
    tavrin::printSendReply(body, out, tavrin::Destination::FileOrPipe);
    tavrin::fuzz::require(out.str() == byRule, "the reply is written by the rule");
    std::ostringstream terminal;
    tavrin::printSendReply(body, terminal, tavrin::Destination::Terminal);
    const std::string shown = terminal.str();
    tavrin::fuzz::require(
        QString::fromUtf8(shown.data(), static_cast<int>(shown.size())) ==
            tavrin::fuzz::shownReference(QString::fromUtf8(byRule.data(), static_cast<int>(byRule.size())), true),
        "a terminal gets the reply by the rule, the server's controls as U+FFFD");
    return 0;
}
