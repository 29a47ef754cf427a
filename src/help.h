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

}  // namespace tavrin
