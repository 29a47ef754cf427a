/*
 * Chooses which path a command line takes and runs it. dispatch reads the argument list from the
 * first word after the options. With no words, it picks scan when there were no arguments at all
 * and options-only otherwise. A lone "help" picks help, "sms" followed by "read" picks read, and
 * anything else picks send. runPath rejects options-only first, then builds the application object
 * and runs the chosen path inside it.
 */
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

// Exact, case-sensitive match.
bool is(const char *argument, const char *word) { return std::strcmp(argument, word) == 0; }

QList<QByteArray> wordsFrom(int argc, const char *const *argv, int first)
{
    QList<QByteArray> words;
    for (int i = first; i < argc; ++i)
        words.append(QByteArray(argv[i]));
    return words;
}

// The send path takes every argument list that no other path takes.
Outcome runInApplication(const Dispatch &chosen, const sms &record)
{
    if (chosen.path == Path::Scan) {
        ipscan(isAnsiColorSupport, debugChannelDestination());
        keyPrompt();
        return kSuccess;
    }
    if (chosen.path == Path::Help) {
        VNhelp();
        return kSuccess;
    }
    if (chosen.path == Path::Read)
        return runReadPath(record, chosen.words, debugChannelDestination());
    // The record is const here, so the send path works on its own copy.
    sms workingCopy(record);
    return runSendPath(workingCopy, chosen.words, standardOutputDestination());
}

}  // namespace

// With two options, for example, argv[1] to argv[4] hold them and the words start at 5.
int firstWordIndex(int optionCount) { return 1 + 2 * optionCount; }

Dispatch dispatch(int argc, const char *const *argv, int optionCount)
{
    const int first = firstWordIndex(optionCount);
    // A bare program name (argc 1) scans; options with no word after them (for example, argc 5
    // with two options) are options-only.
    if (first == argc)
        return {argc == 1 ? Path::Scan : Path::OptionsOnly, {}};
    // Checked on argv[1] and only when it is the sole argument.
    if (argc == 2 && is(argv[1], "help"))
        return {Path::Help, {}};
    // Both words must be present; "sms" alone goes to the send path.
    if (argc > first + 1 && is(argv[first], "sms") && is(argv[first + 1], "read"))
        return {Path::Read, wordsFrom(argc, argv, first + 2)};
    return {Path::Send, wordsFrom(argc, argv, first)};
}

void printBanner()
{
    // Passed as a "%s" argument so that the banner's bytes are never read as a format.
    debugLogger().debug("%s", kBannerLine1);
    if (isAnsiColorSupport)
        debugMessage() << kGreen << kBannerLine2 << kReset;
    else
        debugMessage() << kBannerLine2;
}

Outcome runPath(int &argc, char **argv, int optionCount, const sms &record)
{
    const Dispatch chosen = dispatch(argc, argv, optionCount);
    // This fails before any application object is made.
    if (chosen.path == Path::OptionsOnly)
        return failure(kIncorrectParameters);

    QCoreApplication application(argc, argv);
    // No plug-in is of use to a console tool; without library paths the
    // network bearer plug-ins (and the D-Bus they pull in) stay unloaded.
    QCoreApplication::setLibraryPaths(QStringList());
    return runInApplication(chosen, record);
}

}  // namespace tavrin
