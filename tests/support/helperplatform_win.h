// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_HELPERPLATFORM_WIN_H
#define ZENTIRO_HELPERPLATFORM_WIN_H

#include <atomic>

#include "probe/icmp/icmpplatform.h"

// The system's layer with the ICMP helper in place of raw sockets, as a user
// without administrator rights gets it, wherever the test runs.
class HelperPlatform : public icmp::Platform
{
public:
    int startup() override { return system().startup(); }
    void cleanup() override { system().cleanup(); }
    std::unique_ptr<icmp::Socket> openSocket(int *error) override;
    int invalidArgumentError() const override { return system().invalidArgumentError(); }
    std::int64_t counter() override { return system().counter(); }
    std::int64_t frequency() override { return system().frequency(); }

    // Whether the system turned the helper down.
    bool refused() const { return helperRefused; }

private:
    std::atomic<bool> helperRefused { false };
};

#endif // ZENTIRO_HELPERPLATFORM_WIN_H
