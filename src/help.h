#pragma once

#include <QByteArray>
#include <array>

namespace tavrin {

// The two items of one help line, as the debug channel receives them.
struct HelpLine {
    QByteArray command;
    const char *description;
};

inline constexpr int kHelpLineCount = 6;

// The help lines in the coloured or the plain form.
std::array<HelpLine, kHelpLineCount> helpLines(bool colour);

// The help lines on the debug channel, in the form the colour flag selects.
void VNhelp();

// One byte of standard input without echo and without waiting for Enter;
// EOF at the end of input. Input that is not a terminal is read as it is.
// On a terminal, the input left after the byte is discarded, and a signal
// that ends or stops the process finds the terminal's own mode put back
// (the key mode comes back on SIGCONT).
int getch();

// After a scan: a blank line, the prompt, one key; "h" shows the help.
void keyPrompt();

}  // namespace tavrin
