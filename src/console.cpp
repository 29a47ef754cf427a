#include "console.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <iostream>

#include "build_config.h"

namespace tavrin {

bool isAnsiColorSupport = kAnsiColorDefault;

void reportPair(const MessagePair &pair)
{
    debugMessage() << pair.chinese;
    std::cout << pair.english << std::endl;
}

void failureReport(const MessagePair &pair)
{
    reportPair(pair);
    std::exit(-1);
}

void optionRejection(const MessagePair &pair)
{
    debugMessage() << pair.chinese;
    debugMessage() << pair.english;
    std::exit(-1);
}

void blankLine() { std::cout << std::endl; }

namespace {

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
}

Destination debugChannelDestination() { return destinationOf(STDERR_FILENO); }

Destination standardOutputDestination() { return destinationOf(STDOUT_FILENO); }

}  // namespace tavrin
