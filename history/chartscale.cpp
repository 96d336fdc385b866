// SPDX-License-Identifier: MIT
#include "history/chartscale.h"

namespace ChartScale {
namespace {
constexpr int largestPower = 100000000;
} // namespace

int roundStepAtLeast(int value)
{
    int step = 1;
    while (true) {
        // Candidates rise as 1, 2, 5, 10, 20, 50: a value of 30 gives 50, and zero or less gives
        // 1.
        for (const int factor : {1, 2, 5}) {
            if (step * factor >= value)
                return step * factor;
        }
        if (step > largestPower)
            return value;
        step *= 10;
    }
}

} // namespace ChartScale
