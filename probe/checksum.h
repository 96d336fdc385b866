#ifndef ZENTIRO_CHECKSUM_H
#define ZENTIRO_CHECKSUM_H

#include <QtGlobal>

// Internet checksum (RFC 1071) over size bytes, the words read in host order.
quint16 checksum(const void *buffer, int size);

#endif // ZENTIRO_CHECKSUM_H
