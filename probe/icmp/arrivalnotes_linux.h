// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_ARRIVALNOTES_LINUX_H
#define ZENTIRO_ARRIVALNOTES_LINUX_H

#include <mutex>

namespace icmp {

// The kernel notes when datagrams arrive only while some socket asks for
// it, and switches that on and off by patching its own code, on a work
// queue, once the count of such sockets leaves or reaches zero. A probe's
// socket lives for one probe: each probe of a lone worker would flip it
// twice, and its reply would often come before the note was switched on.
// One socket that asks for the notes while any worker exists keeps them on.
class ArrivalNotes
{
public:
    void hold();
    void release();

private:
    std::mutex mutex;
    int holders = 0;
    int keeper = -1;
};

} // namespace icmp

#endif // ZENTIRO_ARRIVALNOTES_LINUX_H
