#include "read.h"

#include "console.h"

namespace tavrin {

// Not built yet: refuse rather than pretend to read.
void runReadPath(const sms &, int, char **, int) { failureReport(kIncorrectParameters); }

}  // namespace tavrin
