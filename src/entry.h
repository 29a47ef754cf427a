#pragma once

#include <QByteArray>
#include <QList>

#include "console.h"
#include "request.h"

namespace tavrin {

enum class Path { Scan, Help, Read, Send, OptionsOnly };

// What dispatch hands the chosen path: the path and its own words, which for
// the read path are those after "sms read" and for the send path all those
// after the options; the other paths take none.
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

// Chooses the path for the argument list as the option loop left it and runs
// it inside the application object, made from main's own argument count (Qt
// keeps a reference to it) and list; options alone fail before that object
// exists. Returns how the path came out.
Outcome runPath(int &argc, char **argv, int optionCount, const sms &record);

}  // namespace tavrin
