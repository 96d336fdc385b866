// SPDX-License-Identifier: MIT
#include "platform/processlimits.h"

#include <climits>

// Windows sets no per-process limit on sockets or handles that probing could
// reach.
namespace ProcessLimits {

void raiseOpenFileLimit()
{
}

int descriptorsAvailable()
{
    return INT_MAX;
}

} // namespace ProcessLimits
