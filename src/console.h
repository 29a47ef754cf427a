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

// Also the English text of the read path's own incorrect-parameters pair.
inline constexpr char kIncorrectParametersEnglish[] =
    "Incorrect input parameters,Please enter \"Tavrin.exe help\"  to view the input information.";
inline constexpr MessagePair kIncorrectParameters{
    "输入参数不正确，请输入\"Tavrin help\"查看帮助信息。", kIncorrectParametersEnglish};

inline constexpr MessagePair kConnectionRefused{"拒绝连接", "Connection refused"};

// How a check or a path came out: well, or with the pair that ends the run.
struct Outcome {
    enum class Kind {
        Success,
        Failure,          // the Chinese text on the debug channel, the English on standard output
        OptionRejection,  // both texts on the debug channel
        Notice,           // a line of the program's own on standard error: no pair
    };
    Kind kind = Kind::Success;
    MessagePair pair{};
    const char *notice = nullptr;

    bool failed() const { return kind != Kind::Success; }
};

inline constexpr Outcome kSuccess{};
inline constexpr Outcome failure(const MessagePair &pair) { return {Outcome::Kind::Failure, pair}; }
inline constexpr Outcome optionRejection(const MessagePair &pair)
{
    return {Outcome::Kind::OptionRejection, pair};
}
inline constexpr Outcome notice(const char *line) { return {Outcome::Kind::Notice, {}, line}; }

// Reports how the run came out and returns its exit status: 0 after a
// success, 255 after a pair. The one place where a run's pair is printed.
int endRun(const Outcome &outcome);

// Carries no file, line or function, and the category "default", as qDebug() does.
inline QMessageLogger debugLogger() { return QMessageLogger(nullptr, 0, nullptr); }

inline QDebug debugMessage() { return debugLogger().debug(); }

// One message on the debug channel, handed over as a debugMessage() stream of
// this one text would hand it: the same type, category and context, so that
// the logging rules and the message pattern apply alike. For long lines that
// are best built once.
void debugLine(const QString &text);

// Chinese line on the debug channel, English line on standard output; the
// run goes on.
void reportPair(const MessagePair &pair);

// An empty line on standard output, flushed.
void blankLine();

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that no
// socket or file opened later takes a standard channel's number and receives
// its lines; and ignores SIGPIPE and SIGXFSZ, so that a reader who has gone or
// a file that has reached its size limit makes writes fail quietly instead of
// ending the run. Comes before anything is opened.
void guardStandardChannels();

// Whether the debug channel (standard error) and standard output are terminals.
Destination debugChannelDestination();
Destination standardOutputDestination();

}  // namespace tavrin
