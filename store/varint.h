// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_VARINT_H
#define ZENTIRO_VARINT_H

#include <QByteArray>
#include <QtGlobal>

// Unsigned LEB128 integers, seven bits a byte, and the zigzag mapping that
// keeps small negative numbers small.
namespace Varint {

inline quint64 zigzag(qint64 value)
{
    return (quint64(value) << 1) ^ quint64(value >> 63);
}

inline qint64 unzigzag(quint64 value)
{
    return qint64(value >> 1) ^ -qint64(value & 1);
}

void append(QByteArray &out, quint64 value);
// False at a truncated or overlong number.
bool read(const QByteArray &in, int &position, quint64 &value);

} // namespace Varint

#endif // ZENTIRO_VARINT_H
