// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_BITREADER_H
#define ZENTIRO_BITREADER_H

#include <QByteArray>
#include <QtGlobal>

// Reads back what a BitWriter wrote; false once it runs past the end or
// meets what no writer writes.
class BitReader
{
public:
    BitReader(const QByteArray &in, int firstByte) : in(in), position(qint64(firstByte) * 8) {}
    bool read(unsigned bits, quint64 &value);
    bool readRice(unsigned k, quint64 &value);

private:
    const QByteArray &in;
    qint64 position;
};

#endif // ZENTIRO_BITREADER_H
