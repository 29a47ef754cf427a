#include "console.h"
#include "entry.h"
#include "options.h"
#include "request.h"

int main(int argc, char **argv)
{
    tavrin::guardStandardChannels();
    tavrin::printBanner();
    tavrin::sms record;
    const int optionCount = tavrin::parseOptions(argc, argv, record);
    const tavrin::Path path = tavrin::choosePath(argc, argv, optionCount);
    return tavrin::runPath(path, argc, argv, record, optionCount);
}
