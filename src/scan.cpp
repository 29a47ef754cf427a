#include "scan.h"

namespace tavrin {

// Not built yet: scans nothing and reports nothing.
void ipscan() {}

}  // namespace tavrin
