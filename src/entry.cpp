#include "entry.h"

#include <QCoreApplication>
#include <cstring>
#include <vector>

#include "console.h"
#include "help.h"
#include "read.h"
#include "scan.h"
#include "send.h"

namespace tavrin {

namespace {

constexpr char kBannerLine1[] = "                              Varnel软件中间件测试工具V1.53";
constexpr char kBannerLine2[] =
    "                 --------    Copyright (C) Varnel. All rights reserved. "
    "http://www.varnel.example    ---------\n";

bool is(const char *argument, const char *word) { return std::strcmp(argument, word) == 0; }

}  // namespace

Path choosePath(int argc, const char *const *argv, int optionCount)
{
    const int n = optionCount;
    if (argc - 1 == 2 * n)
        return argc == 1 ? Path::Scan : Path::OptionsOnly;
    if (argc == 2)
        return is(argv[1], "help") ? Path::Help : Path::Send;
    if (argc > 2 * n + 2 && is(argv[2 * n + 1], "sms") && is(argv[2 * n + 2], "read"))
        return Path::Read;
    return Path::Send;
}

void printBanner()
{
    debugLogger().debug("%s", kBannerLine1);
    if (isAnsiColorSupport)
        debugMessage() << kGreen << kBannerLine2 << kReset;
    else
        debugMessage() << kBannerLine2;
}

int runPath(Path path, int &argc, char **argv, const sms &record, int optionCount)
{
    if (path == Path::OptionsOnly)
        failureReport(kIncorrectParameters);

    const int rest = argc - 2 * optionCount;
    // Qt may take arguments of its own out of argv; the paths see the list
    // exactly as the option loop left it.
    std::vector<char *> arguments(argv, argv + argc);
    const int count = argc;
    QCoreApplication application(argc, argv);
    // No plug-in is of use to a console tool; without library paths the
    // network bearer plug-ins (and the D-Bus they pull in) stay unloaded.
    QCoreApplication::setLibraryPaths(QStringList());
    switch (path) {
    case Path::Scan:
        ipscan(debugChannelDestination());
        keyPrompt();
        break;
    case Path::Help:
        VNhelp();
        break;
    case Path::Read:
        runReadPath(record, count, arguments.data(), rest, debugChannelDestination());
        break;
    case Path::Send: {
        sms workingCopy(record);
        runSendPath(workingCopy, count, arguments.data(), rest, standardOutputDestination());
        break;
    }
    case Path::OptionsOnly:
        break;
    }
    return 0;
}

}  // namespace tavrin
