// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_ICMPV6ECHO_WIN_H
#define ZENTIRO_ICMPV6ECHO_WIN_H

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <winsock2.h>
#include <windows.h>

// The outcome record Icmp6SendEcho2 writes at the start of its reply buffer
// (ICMPV6_ECHO_REPLY in Microsoft's documentation), which MinGW's headers
// lack: the replying address, byte-packed, then the status and the round
// trip in milliseconds at their natural alignment.
namespace icmp {

#pragma pack(push, 1)
struct Icmp6ReplyAddress
{
    USHORT port;
    ULONG flowInfo;
    USHORT words[8]; // the address, in network order
    ULONG scopeId;
};
#pragma pack(pop)

struct Icmp6EchoReply
{
    Icmp6ReplyAddress address;
    ULONG status;
    unsigned int roundTripTime;
};

static_assert(sizeof(Icmp6ReplyAddress) == 26, "the system packs the address");
static_assert(sizeof(Icmp6EchoReply) == 36, "status and round trip follow at 28 and 32");

} // namespace icmp

#endif // ZENTIRO_ICMPV6ECHO_WIN_H
