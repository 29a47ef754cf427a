#pragma once

namespace tavrin {

// One byte of standard input without echo and without waiting for Enter;
// EOF at the end of input. Input that is not a terminal is read as it is.
// On a terminal, the input left after the byte is discarded, and a signal
// that ends or stops the process finds the terminal's own mode put back
// (the key mode comes back on SIGCONT).
int getch();

// After a scan: a blank line, the prompt, one key; "h" shows the help.
void keyPrompt();

}  // namespace tavrin
