// SPDX-License-Identifier: MIT
#include "platform/processlimits.h"

#include <climits>

#include <dirent.h>
#include <sys/resource.h>

namespace ProcessLimits {
namespace {

// Descriptors open now, counted in /proc; -1 when it can't be read.
int openDescriptors()
{
    DIR *directory = ::opendir("/proc/self/fd");
    if (!directory)
        return -1;
    int count = 0;
    while (const dirent *entry = ::readdir(directory)) {
        // Skips "." and "..", which are no descriptors.
        if (entry->d_name[0] != '.')
            ++count;
    }
    ::closedir(directory);
    return count - 1; // the directory's own
}

} // namespace

void raiseOpenFileLimit()
{
    rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max)
        return;
    // Going up to the hard limit needs no privilege; going beyond it would.
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

int descriptorsAvailable()
{
    rlimit limit {};
    // Besides "no limit", this catches limits that the cast to int below could not hold.
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY
        || limit.rlim_cur >= rlim_t(INT_MAX))
        return INT_MAX;
    const int open = openDescriptors();
    if (open < 0)
        return INT_MAX;
    // With a limit of 1024 and 20 open this gives 1004. It can be negative, as a limit may be
    // lowered below what is already open.
    return int(limit.rlim_cur) - open;
}

} // namespace ProcessLimits
