#pragma once

#include <QDebug>

#include "terminal_text.h"

namespace tavrin {

// Starts from a build setting; nothing in the program changes it.
extern bool isAnsiColorSupport;

inline constexpr char kGreen[] = "\033[32m";
inline constexpr char kRed[] = "\033[31m";
inline constexpr char kBold[] = "\033[1m";
inline constexpr char kReset[] = "\033[0m";

// A Chinese text for the debug channel and its English twin.
struct MessagePair {
    const char *chinese;
    const char *english;
};

inline constexpr MessagePair kIncorrectParameters{
    "输入参数不正确，请输入\"Tavrin help\"查看帮助信息。",
    "Incorrect input parameters,Please enter \"Tavrin.exe help\"  to view the input information."};

inline constexpr MessagePair kConnectionRefused{"拒绝连接", "Connection refused"};

// Carries no file, line or function, and the category "default", as qDebug() does.
inline QMessageLogger debugLogger() { return QMessageLogger(nullptr, 0, nullptr); }

inline QDebug debugMessage() { return debugLogger().debug(); }

// Chinese line on the debug channel, English line on standard output.
void reportPair(const MessagePair &pair);

// reportPair, then the run ends with exit status 255.
[[noreturn]] void failureReport(const MessagePair &pair);

// Both lines on the debug channel, nothing on standard output, exit status 255.
[[noreturn]] void optionRejection(const MessagePair &pair);

// An empty line on standard output, flushed.
void blankLine();

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that no
// socket or file opened later takes a standard channel's number and receives
// its lines; and ignores SIGPIPE, so that a reader who has gone makes writes
// fail quietly instead of ending the run. Comes before anything is opened.
void guardStandardChannels();

// Whether the debug channel (standard error) and standard output are terminals.
Destination debugChannelDestination();
Destination standardOutputDestination();

}  // namespace tavrin
