// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_PROCESSRESOURCES_H
#define ZENTIRO_PROCESSRESOURCES_H

#include <QSet>

// What this process holds right now, read from /proc/self: to see that
// probing leaves no thread or socket behind.
namespace ProcessResources {

// The process's threads but the toolkit's pooled ones: those come and go
// on their own (the host name look-ups run on them, and an idle one leaves
// after half a minute), so a count with them would say nothing of ours.
int threadCount();
// Open descriptors but event descriptors: every thread of the toolkit's,
// pooled ones too, keeps one for its event loop, and threadCount() tells of
// those threads.
int openFileCount();
// The open socket descriptors.
QSet<int> openSockets();
// Resident memory in kilobytes (VmRSS), or -1 where it cannot be read.
long residentKilobytes();

} // namespace ProcessResources

#endif // ZENTIRO_PROCESSRESOURCES_H
