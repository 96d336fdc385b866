// SPDX-License-Identifier: MIT
#include "store/varint.h"

namespace {
// Packs unsigned integers into bytes, lowest seven bits first, with the top bit marking that more
// follow. read() advances the position, so consecutive numbers can be read in turn.
constexpr unsigned bitsPerByte = 7;
constexpr quint64 lowBits = 0x7f;
constexpr char moreFollows = char(0x80);
constexpr unsigned largestShift = 63;
} // namespace

namespace Varint {

void append(QByteArray &out, quint64 value)
{
    // 300 becomes 0xAC, 0x02, and 127 still fits one byte.
    while (value > lowBits) {
        out.append(char(value & lowBits) | moreFollows);
        value >>= bitsPerByte;
    }
    out.append(char(value));
}

bool read(const QByteArray &in, int &position, quint64 &value)
{
    value = 0;
    for (unsigned shift = 0; shift <= largestShift; shift += bitsPerByte) {
        if (position >= in.size())
            return false;
        const auto byte = quint8(in.at(position++));
        value |= quint64(byte & lowBits) << shift;
        if ((byte & quint8(moreFollows)) == 0)
            return true;
    }
    return false;
}

} // namespace Varint
