// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_ICMPDATAGRAMS_H
#define ZENTIRO_ICMPDATAGRAMS_H

#include <QByteArray>
#include <QString>

#include <cstdint>

// ICMP messages and the IPv4 datagrams that carry them, built for tests the
// way a host on the wire would build them: correct checksums unless asked.
namespace IcmpDatagrams {

std::uint32_t address(const QString &dotted);

// An ICMP message: 8 header bytes (identifier and sequence number
// little-endian, as the prober stores them), the payload, the checksum.
QByteArray message(int type, int code, quint16 identifier, quint16 sequence,
                   const QByteArray &payload = QByteArray());
QByteArray echoRequest(quint16 identifier, quint16 sequence);
// The identifier and sequence number of an ICMP message, as stored above.
quint16 identifier(const QByteArray &message);
quint16 sequence(const QByteArray &message);
// The echo reply to a request: type 0, the rest as sent.
QByteArray echoReplyTo(const QByteArray &request);
// The message with its checksum recomputed.
QByteArray withChecksum(QByteArray message);
// A destination unreachable quoting a datagram's header and first 8 bytes.
QByteArray unreachableAbout(const QByteArray &quotedDatagram, int code = 1);

// message behind a plain 20-byte IPv4 header from source to destination.
QByteArray datagram(const QString &source, const QString &destination, const QByteArray &message);
// A UDP datagram of 8 bytes, as a quote for unreachables.
QByteArray udpDatagram(const QString &source, const QString &destination);

} // namespace IcmpDatagrams

#endif // ZENTIRO_ICMPDATAGRAMS_H
