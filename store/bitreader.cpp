// SPDX-License-Identifier: MIT
#include "store/bitreader.h"

#include "store/bitwriter.h"

namespace {
// Takes bits from a byte array, highest bit of each byte first, moving one position that counts
// bits from the array's start. readRice() is built on read() and must mirror
// BitWriter::writeRice().
constexpr unsigned byteBits = 8;
constexpr unsigned largestWidth = 64;
} // namespace

bool BitReader::read(unsigned bits, quint64 &value)
{
    value = 0;
    // Checked before any bit is taken, so a read that is too long leaves position where it was.
    if (position + bits > qint64(in.size()) * byteBits)
        return false;
    for (unsigned bit = 0; bit < bits; ++bit, ++position) {
        const auto byte = quint8(in.at(int(position / byteBits)));
        value = (value << 1) | ((byte >> (byteBits - 1 - position % byteBits)) & 1);
    }
    return true;
}

bool BitReader::readRice(unsigned k, quint64 &value)
{
    quint64 high = 0;
    quint64 bit = 1;
    while (high < BitWriter::longestUnary) {
        if (!read(1, bit))
            return false;
        if (bit == 0)
            break;
        ++high;
    }
    // Sixteen ones mark the escape, with no zero after them. The width field can hold up to 127,
    // so widths over 64 are refused.
    if (high == BitWriter::longestUnary) {
        quint64 width = 0;
        return read(BitWriter::widthBits, width) && width <= largestWidth && read(unsigned(width), value);
    }
    quint64 low = 0;
    if (!read(k, low))
        return false;
    // With k = 3, the bits 110 101 give high 2 and low 5, so 21.
    value = (high << k) | low;
    return true;
}
