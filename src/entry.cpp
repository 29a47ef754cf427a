#include "entry.h"

#include <QCoreApplication>
#include <cstring>

#include "console.h"
#include "help.h"
#include "key_prompt.h"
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

int firstWordIndex(int optionCount) { return 1 + 2 * optionCount; }

Dispatch dispatch(int argc, const char *const *argv, int optionCount)
{
    const int first = firstWordIndex(optionCount);
    Dispatch chosen;
    for (int i = first; i < argc; ++i)
        chosen.words.append(QByteArray(argv[i]));
    if (first == argc)
        chosen.path = argc == 1 ? Path::Scan : Path::OptionsOnly;
    else if (argc == 2)
        chosen.path = is(argv[1], "help") ? Path::Help : Path::Send;
    else if (argc > first + 1 && is(argv[first], "sms") && is(argv[first + 1], "read"))
        chosen.path = Path::Read;
    else
        chosen.path = Path::Send;
    return chosen;
}

void printBanner()
{
    debugLogger().debug("%s", kBannerLine1);
    if (isAnsiColorSupport)
        debugMessage() << kGreen << kBannerLine2 << kReset;
    else
        debugMessage() << kBannerLine2;
}

Outcome runPath(const Dispatch &chosen, int &argc, char **argv, const sms &record)
{
    if (chosen.path == Path::OptionsOnly)
        return failure(kIncorrectParameters);

    QCoreApplication application(argc, argv);
    // No plug-in is of use to a console tool; without library paths the
    // network bearer plug-ins (and the D-Bus they pull in) stay unloaded.
    QCoreApplication::setLibraryPaths(QStringList());
    switch (chosen.path) {
    case Path::Scan:
        ipscan(isAnsiColorSupport, debugChannelDestination());
        keyPrompt();
        return kSuccess;
    case Path::Help:
        VNhelp();
        return kSuccess;
    case Path::Read:
        // The words after "sms read".
        return runReadPath(record, chosen.words.mid(2), debugChannelDestination());
    case Path::Send: {
        sms workingCopy(record);
        return runSendPath(workingCopy, chosen.words, standardOutputDestination());
    }
    case Path::OptionsOnly:
        break;
    }
    return kSuccess;
}

}  // namespace tavrin
