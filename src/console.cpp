/*
 * Reports how a run ended and keeps the standard channels usable. endRun turns an Outcome into
 * output and an exit status: nothing and 0 for a success; for any other kind, its text goes to the
 * channels that kind names and the status is 255. guardStandardChannels must run before any file
 * or socket is opened.
 */
#include "console.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <iostream>

#include "build_config.h"

namespace tavrin {

bool isAnsiColorSupport = kAnsiColorDefault;

namespace {

// What exit(-1) gives.
constexpr int kFailureStatus = 255;

}  // namespace

void reportPair(const MessagePair &pair)
{
    debugMessage() << pair.chinese;
    std::cout << pair.english << std::endl;
}

int endRun(const Outcome &outcome)
{
    switch (outcome.kind) {
    case Outcome::Kind::Success:
        return 0;
    case Outcome::Kind::Failure:
        reportPair(outcome.pair);
        break;
    case Outcome::Kind::OptionRejection:
        debugMessage() << outcome.pair.chinese;
        debugMessage() << outcome.pair.english;
        break;
    case Outcome::Kind::Notice:
        std::fprintf(stderr, "%s\n", outcome.notice);
        std::fflush(stderr);
        break;
    }
    // Every kind but Success falls through to here.
    return kFailureStatus;
}

void blankLine() { std::cout << std::endl; }

void debugLine(const QString &text)
{
    // No file, line or function, with the category "default", the same context that debugMessage()
    // gives.
    const QMessageLogContext context(nullptr, 0, nullptr, "default");
    qt_message_output(QtDebugMsg, context, text);
}

namespace {

// Only EBADF counts as closed; any other fcntl failure leaves the descriptor treated as open.
bool isClosed(int descriptor) { return ::fcntl(descriptor, F_GETFD) == -1 && errno == EBADF; }

Destination destinationOf(int descriptor)
{
    return ::isatty(descriptor) ? Destination::Terminal : Destination::FileOrPipe;
}

void openClosedStandardDescriptors()
{
    for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
        if (!isClosed(descriptor))
            continue;
        // The lowest free number, which is this one while those below it are open.
        const int opened = ::open("/dev/null", O_RDWR);
        // When open returns this very number, it is already in place. When it fails with -1, the
        // descriptor stays closed.
        if (opened > descriptor) {
            ::dup2(opened, descriptor);
            ::close(opened);
        }
    }
}

}  // namespace

void guardStandardChannels()
{
    openClosedStandardDescriptors();
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

Destination debugChannelDestination() { return destinationOf(STDERR_FILENO); }

Destination standardOutputDestination() { return destinationOf(STDOUT_FILENO); }

}  // namespace tavrin
