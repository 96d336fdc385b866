// SPDX-License-Identifier: MIT
// Datagrams rebuilt from a system's report about an echo request: the
// prober must read them as it reads what a raw socket delivers.
#include <QtTest>

#include "probe/icmp/checksum.h"
#include "probe/icmp/echodatagram.h"
#include "probe/icmp/icmpreply.h"
#include "probe/icmp/wire.h"
#include "support/icmpdatagrams.h"

namespace {
// classifyReply gets this id again, so a match needs both values to survive the trip through the
// rebuilt datagram. The two bytes of 0xBEEF differ, so a byte order swapped on one side only would
// show, and 65535 is the largest value 16 bits hold.
const icmp::EchoRequestId id { 0xBEEF, 65535 };
constexpr unsigned char ttl = 117;

// 32 bytes are the 8-byte ICMP header and 24 bytes of data, the same 24 that echoReply() passes as
// the reply's data.
QByteArray request()
{
    unsigned char bytes[32];
    icmp::writeEchoRequest(bytes, sizeof bytes, id);
    return QByteArray(reinterpret_cast<const char *>(bytes), int(sizeof bytes));
}

// The pointer is good only while the array lives unchanged, so callers keep the request in a local
// variable.
const unsigned char *bytesOf(const QByteArray &data)
{
    return reinterpret_cast<const unsigned char *>(data.constData());
}
} // namespace

class TestEchoDatagram : public QObject
{
    Q_OBJECT

private slots:
    void echoReply();
    void unreachable_data();
    void unreachable();
    void tooSmallBuffer();
};

void TestEchoDatagram::echoReply()
{
    const std::uint32_t target = IcmpDatagrams::address(QStringLiteral("127.1.2.10"));
    const QByteArray sent = request();
    const QByteArray data(24, '\0');
    unsigned char datagram[1024];
    const std::size_t length =
        icmp::writeEchoReplyDatagram(datagram, sizeof datagram, bytesOf(sent), target, 0,
                                     data.constData(), std::size_t(data.size()), ttl);

    // What a host on the wire sends back, but for the TTL the system reported.
    QByteArray expected = IcmpDatagrams::datagram(QStringLiteral("127.1.2.10"),
                                                  QStringLiteral("0.0.0.0"),
                                                  IcmpDatagrams::echoReplyTo(sent));
    // Only this byte is replaced: the rest of the expected header, its checksum field included,
    // stays as the helper wrote it.
    expected[int(icmp::ipv4TtlOffset)] = char(ttl);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(datagram), int(length)), expected);
    QCOMPARE(icmp::classifyReply(datagram, length, target, target, id), icmp::ReplyKind::Match);
}

// Both rows quote the same request and differ only in who reports. The classifier accepts the
// report from the target itself, while one from another address is WrongSource.
void TestEchoDatagram::unreachable_data()
{
    QTest::addColumn<QString>("reporter");
    QTest::addColumn<int>("kind");

    QTest::newRow("from the target") << "127.1.2.10" << int(icmp::ReplyKind::Unreachable);
    QTest::newRow("from a router") << "127.0.0.9" << int(icmp::ReplyKind::WrongSource);
}

void TestEchoDatagram::unreachable()
{
    QFETCH(QString, reporter);
    QFETCH(int, kind);
    const std::uint32_t target = IcmpDatagrams::address(QStringLiteral("127.1.2.10"));
    const std::uint32_t from = IcmpDatagrams::address(reporter);
    const QByteArray sent = request();
    unsigned char datagram[1024];
    const std::size_t length = icmp::writeUnreachableDatagram(
            datagram, sizeof datagram, 3, bytesOf(sent), std::size_t(sent.size()), from, 0, target);

    const QByteArray quoted =
            IcmpDatagrams::datagram(QStringLiteral("0.0.0.0"), QStringLiteral("127.1.2.10"), sent);
    const QByteArray expected = IcmpDatagrams::datagram(
            reporter, QStringLiteral("0.0.0.0"), IcmpDatagrams::unreachableAbout(quoted, 3));
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(datagram), int(length)), expected);
    QCOMPARE(int(icmp::classifyReply(datagram, length, from, target, id)), kind);
}

// Checks each writer one byte below the needed size, where it returns 0, and at exactly that size.
// The array is larger than every size passed. It doubles as the reply's data because only the
// returned lengths are compared.
void TestEchoDatagram::tooSmallBuffer()
{
    const QByteArray sent = request();
    unsigned char datagram[64];
    // 20 bytes of IP header, 8 of ICMP header and 24 of data make 52.
    QCOMPARE(icmp::writeEchoReplyDatagram(datagram, 51, bytesOf(sent), 1, 0, datagram, 24, ttl),
             std::size_t(0));
    QCOMPARE(icmp::writeEchoReplyDatagram(datagram, 52, bytesOf(sent), 1, 0, datagram, 24, ttl),
             std::size_t(52));
    // 20 + 8 for the report, then 20 + 8 for the quoted header and the start of the request make
    // 56: a quote of 8 of the request's 32 bytes is enough.
    QCOMPARE(icmp::writeUnreachableDatagram(datagram, 55, 1, bytesOf(sent), 32, 1, 0, 2),
             std::size_t(0));
    QCOMPARE(icmp::writeUnreachableDatagram(datagram, 56, 1, bytesOf(sent), 32, 1, 0, 2),
             std::size_t(56));
}

QTEST_GUILESS_MAIN(TestEchoDatagram)
#include "tst_echodatagram.moc"
