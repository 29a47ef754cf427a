#pragma once

#include <QByteArray>

namespace tavrin {

// Where a line of text goes: a terminal acts on the control characters it
// receives, a file or a pipe keeps them for whoever reads it.
enum class Destination { FileOrPipe, Terminal };

// Appends size bytes of server text (UTF-8, as far as the server kept to it)
// to out as the destination is to show them. For a terminal every control
// character but tab, line feed and carriage return (the C0 ones, DEL and the
// C1 ones) becomes U+FFFD, so that a server cannot move the cursor, clear the
// screen or retitle the window. A NUL becomes U+FFFD everywhere, since it
// would end a line of the debug channel. Nothing else changes.
void appendShown(QByteArray &out, const char *text, int size, Destination destination);

// Whether appendShown leaves the text as it is: for a file or a pipe, a text
// without NUL.
bool isShownAsItIs(const char *text, int size, Destination destination);

// appendShown of the whole text; the text itself where nothing changes.
QByteArray shownText(const QByteArray &text, Destination destination);

}  // namespace tavrin
