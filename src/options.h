#pragma once

#include <QByteArray>
#include <functional>

#include "console.h"
#include "request.h"

namespace tavrin {

// "d" takes no value and is rejected with the program's own pair, where any
// letter outside the string gets getopt's diagnostic first.
inline constexpr char kOptionString[] = "h:p:m:d";

inline constexpr MessagePair kInvalidOption{
    "无此可选项，请输入Tavrin help查阅帮助信息",
    "Without this option, please enter Tavrin help to consult the help manual."};
inline constexpr MessagePair kInvalidPort{"端口号不合法，请重新输入。",
                                          "The port number is illegal, please re-enter."};
inline constexpr MessagePair kInvalidAddress{"ip地址不合法，请重新输入。",
                                             "The ip address is illegal, please re-enter."};
inline constexpr MessagePair kAddressNotFound{
    "找不到对应的ip地址，请重新输入。",
    "The corresponding ip address cannot be found, please re-enter."};

// Whether a gateway server accepts a connection at the -h address.
using HostProbe = std::function<bool(const QByteArray &host)>;

struct ParsedOptions {
    Outcome outcome;  // success, or the pair that ends the run
    int count = 0;    // accepted options, on success
};

// The option loop. Fills the record and reorders argv as getopt does; stops
// at the first option it rejects. Prints nothing of its own (getopt's
// diagnostics aside): the probe is the only thing it does beyond the record,
// and it runs right after the -h value passed its check.
ParsedOptions parseOptions(int argc, char **argv, sms &record, const HostProbe &probe);

}  // namespace tavrin
