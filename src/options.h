#pragma once

#include <QByteArray>

#include "console.h"
#include "request.h"

namespace tavrin {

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

// Digits and dots only, every part holding a digit and at most 255, at most
// three dots; a single final dot is neither counted nor a part of its own.
bool isValidAddress(const QByteArray &value);

// The dotted quad, in decimal without leading zeros, that an address the
// check accepts stands for: every part read in decimal, and fewer than four
// parts expanded as inet_aton does (a.b -> a.0.0.b, a.b.c -> a.b.0.c,
// a -> 0.0.0.a). Empty for the empty text and for a value the check rejects.
QByteArray canonicalAddress(const QByteArray &value);

// Every byte an ASCII digit; the empty text passes.
bool isDigitsOnly(const QByteArray &value);

// Every byte an ASCII digit or a dot; the empty text passes.
bool isDigitsAndDots(const QByteArray &value);

struct OptionsOutcome {
    enum Kind { Accepted, Rejected, Failed };
    Kind kind = Accepted;
    int count = 0;              // accepted options, when Accepted
    MessagePair pair{};         // what to report otherwise
};

// The option loop without any output of its own (getopt's diagnostics
// aside): fills the record, reorders argv, stops at the first bad option.
OptionsOutcome readOptions(int argc, char **argv, sms &record);

// readOptions, ending the run with the matching report on failure.
int parseOptions(int argc, char **argv, sms &record);

}  // namespace tavrin
