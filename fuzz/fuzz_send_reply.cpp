// printSendReply against the byte-by-byte rule: every byte as it is, and a
// line end after a ">" whose next byte is "<", unless that "<" is the last.
#include <sstream>

#include "send.h"
#include "support.h"

namespace {

std::string expected(const QByteArray &body)
{
    std::string out;
    const int n = body.size();
    for (int k = 0; k < n; ++k) {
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
    std::ostringstream out;
    tavrin::printSendReply(body, out);
    tavrin::fuzz::require(out.str() == expected(body), "the reply is written by the rule");
    return 0;
}
