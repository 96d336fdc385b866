// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_EINTR_H
#define ZENTIRO_EINTR_H

#include <cerrno>

// Repeats a system call that a signal interrupted; returns its final result,
// with errno as it left it.
template <typename Call>
auto retryOnEintr(Call call) -> decltype(call())
{
    decltype(call()) result;
    do {
        result = call();
    } while (result < 0 && errno == EINTR);
    return result;
}

#endif // ZENTIRO_EINTR_H
