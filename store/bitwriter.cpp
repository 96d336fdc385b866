// SPDX-License-Identifier: MIT
#include "store/bitwriter.h"

namespace {
// Appends bits to a byte array, adding a zero byte whenever the last one is full. As used starts
// at 8, the first bit opens a new byte and leaves those already there alone.
constexpr unsigned byteBits = 8;

unsigned widthOf(quint64 value)
{
    unsigned width = 0;
    while (value != 0) {
        ++width;
        value >>= 1;
    }
    return width;
}
} // namespace

void BitWriter::write(quint64 value, unsigned bits)
{
    for (unsigned bit = bits; bit > 0; --bit) {
        if (used == byteBits) {
            out.append('\0');
            used = 0;
        }
        if ((value >> (bit - 1)) & 1)
            out[out.size() - 1] = char(quint8(out.at(out.size() - 1)) | (0x80u >> used));
        ++used;
    }
}

void BitWriter::writeRice(quint64 value, unsigned k)
{
    const quint64 high = value >> k;
    // A high part of exactly 16 is escaped too, because the reader stops counting there without
    // looking for a zero.
    if (high >= longestUnary) {
        for (unsigned one = 0; one < longestUnary; ++one)
            write(1, 1);
        const unsigned width = widthOf(value);
        write(width, widthBits);
        write(value, width);
        return;
    }
    for (quint64 one = 0; one < high; ++one)
        write(1, 1);
    write(0, 1);
    // Only the low k bits are taken, so the high part needs no masking: 21 with k = 3 writes 110,
    // then 101.
    write(value, k);
}
