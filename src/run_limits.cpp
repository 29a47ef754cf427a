/*
 * Raises the soft open-file limit to kDescriptorsNeeded when it is lower and the hard limit allows
 * it, and returns the notice when the hard limit or setrlimit stands in the way.
 */
#include "run_limits.h"

#include <sys/resource.h>

namespace tavrin {

Outcome ensureDescriptors()
{
    rlimit limit{};
    // A failed query, an unlimited soft limit or one already at 16 or more leaves the limits
    // untouched.
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        limit.rlim_cur >= static_cast<rlim_t>(kDescriptorsNeeded))
        return kSuccess;
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < static_cast<rlim_t>(kDescriptorsNeeded))
        return notice(kTooFewDescriptors);
    limit.rlim_cur = kDescriptorsNeeded;
    return setrlimit(RLIMIT_NOFILE, &limit) == 0 ? kSuccess : notice(kTooFewDescriptors);
}

}  // namespace tavrin
