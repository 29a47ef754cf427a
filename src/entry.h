#pragma once

#include "request.h"

namespace tavrin {

enum class Path { Scan, Help, Read, Send, OptionsOnly };

// Which path an argument list takes, once the option loop has reordered it
// and counted optionCount options.
Path choosePath(int argc, const char *const *argv, int optionCount);

void printBanner();

// Runs the chosen path inside its own application object and returns the
// exit status; failures end the process before returning.
int runPath(Path path, int &argc, char **argv, const sms &record, int optionCount);

}  // namespace tavrin
