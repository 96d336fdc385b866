// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_CROWDEDIDENTIFIERS_LINUX_H
#define ZENTIRO_CROWDEDIDENTIFIERS_LINUX_H

#include <atomic>
#include <cstdint>

namespace icmp {

// The identifiers whose probes have met another pinger's echo replies.
class CrowdedIdentifiers
{
public:
    void mark(std::uint16_t identifier)
    {
        // One atomic step, so threads marking identifiers that share a word don't lose each
        // other's bits. Relaxed order will do, as no other data depends on a bit.
        words[identifier / bitsPerWord].fetch_or(bit(identifier), std::memory_order_relaxed);
    }
    bool contains(std::uint16_t identifier) const
    {
        return (words[identifier / bitsPerWord].load(std::memory_order_relaxed) & bit(identifier)) != 0;
    }

private:
    static constexpr unsigned bitsPerWord = 64;
    static std::uint64_t bit(std::uint16_t identifier)
    {
        // Identifier 200 is bit 8 of word 3.
        return std::uint64_t(1) << (identifier % bitsPerWord);
    }
    // One bit for each 16-bit identifier, 8 KiB in all; a mark is never taken back.
    std::atomic<std::uint64_t> words[65536 / bitsPerWord] = {};
};

} // namespace icmp

#endif // ZENTIRO_CROWDEDIDENTIFIERS_LINUX_H
