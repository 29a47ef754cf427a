#pragma once

#include "console.h"

namespace tavrin {

// The open files a run may need at once: the three standard channels, the
// event loop's wakeup, a probe connection and a fetch's, with room to spare.
inline constexpr int kDescriptorsNeeded = 16;

inline constexpr char kTooFewDescriptors[] =
    "tavrin: too few file descriptors to run: raise the limit of open files (ulimit -n) to 16 or more";

// Makes sure that the run can open kDescriptorsNeeded files, raising the soft
// limit towards the hard one where it is lower; the notice that ends the run
// where the hard limit is lower too. Qt's event dispatcher cannot be made
// without a descriptor of its own and ends the process where it gets none,
// so this comes before any application object.
Outcome ensureDescriptors();

}  // namespace tavrin
