#pragma once

#include <QByteArray>
#include <QList>

#include "console.h"
#include "request.h"

namespace tavrin {

enum class Path { Scan, Help, Read, Send, OptionsOnly };

// What dispatch hands the chosen path: the path and the words after the options.
struct Dispatch {
    Path path = Path::Scan;
    QList<QByteArray> words;
};

// Where the words start in an argument list that the option loop has
// reordered: every accepted option takes two places, also when its value is
// joined to the letter, so such an option hides the first word after it.
int firstWordIndex(int optionCount);

// Which path the reordered argument list takes, and its words.
Dispatch dispatch(int argc, const char *const *argv, int optionCount);

void printBanner();

// Runs the chosen path inside its own application object (built from main's
// argument count and list) and returns how it came out.
Outcome runPath(const Dispatch &chosen, int &argc, char **argv, const sms &record);

}  // namespace tavrin
