// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_BITWRITER_H
#define ZENTIRO_BITWRITER_H

#include <QByteArray>
#include <QtGlobal>

// Bits appended to a byte array, the first in a byte's highest bit, and
// Rice codes of them: a value's high part in unary, its k low bits plain.
class BitWriter
{
public:
    // Unary parts longer than this are written as an escape and the
    // value's width and bits, so an outlier costs at most ~80 bits.
    static constexpr unsigned longestUnary = 16;
    static constexpr unsigned widthBits = 7;

    explicit BitWriter(QByteArray &out) : out(out) {}
    void write(quint64 value, unsigned bits);
    void writeRice(quint64 value, unsigned k);

private:
    QByteArray &out;
    unsigned used = 8; // bits used in the last byte
};

#endif // ZENTIRO_BITWRITER_H
