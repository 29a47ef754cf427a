#pragma once

#include "request.h"

namespace tavrin {

// Set by the send form that names a Gateway_ID.
extern int isGateway_ID;

void runSendPath(sms &workingCopy, int argc, char **argv, int rest);

}  // namespace tavrin
