// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_WORKERDISPATCHER_H
#define ZENTIRO_WORKERDISPATCHER_H

class QAbstractEventDispatcher;

// The event loop of a worker's thread. A worker waits for nothing but its
// timer, posted calls and its own socket, so it gets the toolkit's plainest
// loop: on Linux the toolkit would give every thread glib's, whose extra
// bookkeeping on every tick cost a tenth to a fifth of a probe's CPU time.
namespace WorkerDispatcher {

// A new dispatcher for a thread that has not started; null where the
// toolkit's own choice is already the plainest.
QAbstractEventDispatcher *create();

} // namespace WorkerDispatcher

#endif // ZENTIRO_WORKERDISPATCHER_H
