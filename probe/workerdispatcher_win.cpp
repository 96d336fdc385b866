// SPDX-License-Identifier: MIT
// Windows threads get the toolkit's own Win32 dispatcher, already the plainest.
#include "probe/workerdispatcher.h"

namespace WorkerDispatcher {

QAbstractEventDispatcher *create()
{
    return nullptr;
}

} // namespace WorkerDispatcher
