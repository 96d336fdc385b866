// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_ACCESSHINT_H
#define ZENTIRO_ACCESSHINT_H

#include <atomic>

namespace icmp {

// How to allow probing, said once per process, and only after the system
// refused an ICMP socket for lack of rights. Any thread may use it.
class AccessHint
{
public:
    explicit AccessHint(const char *text) : text(text) {}
    AccessHint(const AccessHint &) = delete;
    AccessHint &operator=(const AccessHint &) = delete;

    void noteRefused() { refused = true; }
    // The text the first time after a refusal; nullptr before and after.
    const char *take()
    {
        if (!refused || given.exchange(true))
            return nullptr;
        return text;
    }

private:
    const char *const text;
    std::atomic<bool> refused { false };
    std::atomic<bool> given { false };
};

} // namespace icmp

#endif // ZENTIRO_ACCESSHINT_H
