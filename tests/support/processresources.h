// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_PROCESSRESOURCES_H
#define ZENTIRO_PROCESSRESOURCES_H

// What this process holds right now, read from /proc/self: to see that
// probing leaves no thread or socket behind.
namespace ProcessResources {

int threadCount();
int openFileCount();
// Resident memory in kilobytes (VmRSS), or -1 where it cannot be read.
long residentKilobytes();

} // namespace ProcessResources

#endif // ZENTIRO_PROCESSRESOURCES_H
