// SPDX-License-Identifier: MIT
#include "probe/icmp/helperrequest_win.h"

namespace icmp {
namespace {

void CALLBACK releaseWhenDone(PTP_CALLBACK_INSTANCE, PVOID context, PTP_WAIT wait, TP_WAIT_RESULT)
{
    delete static_cast<EchoRequest *>(context);
    ::CloseThreadpoolWait(wait);
}

} // namespace

void releaseWhenFinished(std::unique_ptr<EchoRequest> request)
{
    const PTP_WAIT wait = ::CreateThreadpoolWait(&releaseWhenDone, request.get(), nullptr);
    // Without a wait the request is left allocated rather than written to
    // after it was freed.
    EchoRequest *const owned = request.release();
    if (wait)
        ::SetThreadpoolWait(wait, owned->done, nullptr);
}

void WINAPI requestEnded(void *, void *, unsigned long) {}

} // namespace icmp
