#pragma once

namespace tavrin {

void VNhelp();
int getch();
void keyPrompt();

}  // namespace tavrin
