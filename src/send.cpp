#include "send.h"

#include "console.h"

namespace tavrin {

int isGateway_ID = 0;

// Not built yet: refuse rather than pretend to send.
void runSendPath(sms &, int, char **, int) { failureReport(kIncorrectParameters); }

}  // namespace tavrin
