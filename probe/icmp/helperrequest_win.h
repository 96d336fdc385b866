// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_HELPERREQUEST_WIN_H
#define ZENTIRO_HELPERREQUEST_WIN_H

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <winsock2.h>
#include <windows.h>

#include <memory>

// What the ICMP helper's IPv4 and IPv6 requests share.
namespace icmp {

// Room for the reply record, the echoed data and an ICMP error message.
constexpr DWORD replySpace = 2048;

// A request's reply buffer and completion event. The system writes to them
// until the request ends, which may come after its socket is gone.
struct EchoRequest
{
    EchoRequest() : done(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~EchoRequest()
    {
        if (done)
            ::CloseHandle(done);
    }
    EchoRequest(const EchoRequest &) = delete;
    EchoRequest &operator=(const EchoRequest &) = delete;

    const HANDLE done;
    alignas(8) unsigned char reply[replySpace] = {};
};

// Frees a request still in progress once the system has finished with it.
void releaseWhenFinished(std::unique_ptr<EchoRequest> request);

// Under Wine 8, requests with an event alone crash the process once a dozen
// or more run at once (its heap breaks); with an APC routine as well they do
// not. So one comes along that does nothing: the event says when the request
// has ended. The thread runs it at its next alertable wait.
void WINAPI requestEnded(void *, void *, unsigned long);

} // namespace icmp

#endif // ZENTIRO_HELPERREQUEST_WIN_H
