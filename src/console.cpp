#include "console.h"

#include <unistd.h>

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

Destination destinationOf(int descriptor)
{
    return ::isatty(descriptor) ? Destination::Terminal : Destination::FileOrPipe;
}

}  // namespace

Destination debugChannelDestination() { return destinationOf(STDERR_FILENO); }

Destination standardOutputDestination() { return destinationOf(STDOUT_FILENO); }

}  // namespace tavrin
