// SPDX-License-Identifier: MIT
// The toolkit's poll()-based dispatcher, which it gives every thread when
// built without glib.
#include "probe/workerdispatcher.h"

#include <QtCore/private/qeventdispatcher_unix_p.h>

namespace WorkerDispatcher {

QAbstractEventDispatcher *create()
{
    return new QEventDispatcherUNIX;
}

} // namespace WorkerDispatcher
