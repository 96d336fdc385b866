// Checksum, destination text and reply classification: no sockets involved.
#include <QtTest>

#include <cstring>

#include "probe/checksum.h"
#include "probe/icmpreply.h"
#include "probe/ipv4text.h"

using icmp::ReplyKind;

Q_DECLARE_METATYPE(icmp::ReplyKind)

namespace {
std::uint32_t address(quint8 a, quint8 b, quint8 c, quint8 d)
{
    const quint8 octets[4] = { a, b, c, d };
    std::uint32_t result;
    std::memcpy(&result, octets, 4);
    return result;
}
} // namespace

class TestIcmpCodec : public QObject
{
    Q_OBJECT

private slots:
    void checksumVectors_data();
    void checksumVectors();
    void checksumVerifiesToZero();
    void parseDestination_data();
    void parseDestination();
    void formatAddress();
    void classifyReply_data();
    void classifyReply();
};

void TestIcmpCodec::checksumVectors_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("storedChecksum"); // as the two bytes land in the buffer

    QTest::newRow("RFC 1071 example") << QByteArray::fromHex("0001f203f4f5f6f7")
                                      << QByteArray::fromHex("220d");
    QTest::newRow("32 zero bytes") << QByteArray(32, '\0') << QByteArray::fromHex("ffff");
    QTest::newRow("empty") << QByteArray() << QByteArray::fromHex("ffff");
    QTest::newRow("carry folded twice") << QByteArray::fromHex("ffffffff0100")
                                        << QByteArray::fromHex("feff");
    QTest::newRow("all ones") << QByteArray(64, '\xff') << QByteArray::fromHex("0000");
    // The odd byte is added as a plain unsigned value (low byte of a host word).
    QTest::newRow("odd length, one byte") << QByteArray::fromHex("01")
                                          << QByteArray::fromHex("feff");
    QTest::newRow("odd length, three bytes") << QByteArray::fromHex("0001f2")
                                             << QByteArray::fromHex("0dfe");
}

void TestIcmpCodec::checksumVectors()
{
    if (QSysInfo::ByteOrder != QSysInfo::LittleEndian)
        QSKIP("expected values are for a little-endian host");
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, storedChecksum);

    const quint16 sum = checksum(data.constData(), data.size());
    QByteArray stored(2, '\0');
    std::memcpy(stored.data(), &sum, 2);
    QCOMPARE(stored.toHex(), storedChecksum.toHex());
}

void TestIcmpCodec::checksumVerifiesToZero()
{
    QByteArray request = QByteArray::fromHex("0800000034127b00") + QByteArray(24, '\0');
    const quint16 sum = checksum(request.constData(), request.size());
    std::memcpy(request.data() + 2, &sum, 2);
    QCOMPARE(checksum(request.constData(), request.size()), quint16(0));
    // A misaligned start reads the same words.
    QByteArray shifted = QByteArray(1, 'x') + request;
    QCOMPARE(checksum(shifted.constData() + 1, request.size()), quint16(0));
}

void TestIcmpCodec::parseDestination_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<quint32>("expected");

    QTest::newRow("plain") << QByteArray("127.1.2.10") << true << address(127, 1, 2, 10);
    QTest::newRow("leading zeros are decimal") << QByteArray("010.001.002.010") << true
                                               << address(10, 1, 2, 10);
    QTest::newRow("zero and 255") << QByteArray("0.0.0.255") << true << address(0, 0, 0, 255);
    QTest::newRow("all 255") << QByteArray("255.255.255.255") << true
                             << address(255, 255, 255, 255);
    QTest::newRow("many leading zeros") << QByteArray("0000127.1.2.3") << true
                                        << address(127, 1, 2, 3);
    QTest::newRow("part above 255") << QByteArray("127.1.2.256") << false << 0u;
    QTest::newRow("huge part") << QByteArray("127.1.2.99999999999999999999") << false << 0u;
    QTest::newRow("three parts") << QByteArray("127.1.2") << false << 0u;
    QTest::newRow("five parts") << QByteArray("127.1.2.3.4") << false << 0u;
    QTest::newRow("trailing dot") << QByteArray("127.1.2.3.") << false << 0u;
    QTest::newRow("empty part") << QByteArray("127..2.3") << false << 0u;
    QTest::newRow("letters") << QByteArray("127.1.2.a") << false << 0u;
    QTest::newRow("hex") << QByteArray("0x7f.1.2.3") << false << 0u;
    QTest::newRow("sign") << QByteArray("127.1.2.+3") << false << 0u;
    QTest::newRow("space") << QByteArray("127.1.2.3 ") << false << 0u;
    QTest::newRow("single number") << QByteArray("2130706433") << false << 0u;
    QTest::newRow("empty") << QByteArray("") << false << 0u;
    QTest::newRow("embedded NUL") << QByteArray("127.1.2.3\0", 10) << false << 0u;
}

void TestIcmpCodec::parseDestination()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, valid);
    QFETCH(quint32, expected);

    std::uint32_t parsed = 0xDEADBEEF;
    QCOMPARE(icmp::parseIpv4(text.constData(), std::size_t(text.size()), &parsed), valid);
    if (valid)
        QCOMPARE(parsed, expected);
    else
        QCOMPARE(parsed, 0xDEADBEEFu);
}

void TestIcmpCodec::formatAddress()
{
    QCOMPARE(icmp::formatIpv4(address(127, 0, 0, 9)), std::string("127.0.0.9"));
    QCOMPARE(icmp::formatIpv4(address(0, 10, 200, 255)), std::string("0.10.200.255"));
}

void TestIcmpCodec::classifyReply_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<quint32>("source");
    QTest::addColumn<ReplyKind>("expected");

    const quint32 target = address(127, 1, 2, 10);
    const QByteArray ipHeader = QByteArray::fromHex("4500003c00000000400100007f0000017f01020a");
    // identifier 0x1234 and sequence 7, little-endian as the request stores them
    const QByteArray reply = QByteArray::fromHex("0000abcd34120700") + QByteArray(24, '\0');
    auto with = [&](int offset, const char *hex) {
        QByteArray message = reply;
        const QByteArray bytes = QByteArray::fromHex(hex);
        message.replace(offset, bytes.size(), bytes);
        return ipHeader + message;
    };

    QTest::newRow("match") << ipHeader + reply << target << ReplyKind::Match;
    QTest::newRow("match, header with options")
        << QByteArray::fromHex("4600004000000000400100007f0000017f01020a01010101") + reply
        << target << ReplyKind::Match;
    QTest::newRow("match, eight bytes of ICMP only") << ipHeader + reply.left(8) << target
                                                     << ReplyKind::Match;
    QTest::newRow("other source, matching otherwise") << ipHeader + reply << address(127, 0, 0, 9)
                                                      << ReplyKind::WrongSource;
    QTest::newRow("other source, empty") << QByteArray() << address(127, 0, 0, 9)
                                         << ReplyKind::WrongSource;
    QTest::newRow("empty") << QByteArray() << target << ReplyKind::TooSmall;
    QTest::newRow("one byte") << QByteArray::fromHex("45") << target << ReplyKind::TooSmall;
    QTest::newRow("seven bytes of ICMP") << ipHeader + reply.left(7) << target
                                         << ReplyKind::TooSmall;
    QTest::newRow("header length beyond the datagram")
        << QByteArray::fromHex("4f") + QByteArray(66, '\0') << target << ReplyKind::TooSmall;
    QTest::newRow("header length zero, eight bytes") << QByteArray::fromHex("4000000000000000")
                                                     << target << ReplyKind::OtherType;
    QTest::newRow("destination unreachable") << with(0, "0301") << target
                                             << ReplyKind::Unreachable;
    QTest::newRow("echo request") << with(0, "08") << target << ReplyKind::OtherType;
    QTest::newRow("time exceeded") << with(0, "0b") << target << ReplyKind::OtherType;
    QTest::newRow("another code") << with(1, "01") << target << ReplyKind::Mismatch;
    QTest::newRow("another identifier") << with(4, "3512") << target << ReplyKind::Mismatch;
    QTest::newRow("identifier in network order") << with(4, "1234") << target
                                                 << ReplyKind::Mismatch;
    QTest::newRow("older sequence number") << with(6, "0600") << target << ReplyKind::Mismatch;
}

void TestIcmpCodec::classifyReply()
{
    QFETCH(QByteArray, datagram);
    QFETCH(quint32, source);
    QFETCH(ReplyKind, expected);

    // Exactly the received bytes, so that the sanitizer build catches any read beyond.
    std::vector<unsigned char> bytes(datagram.begin(), datagram.end());
    const ReplyKind kind = icmp::classifyReply(bytes.data(), bytes.size(), source,
                                               address(127, 1, 2, 10), { 0x1234, 7 });
    QCOMPARE(int(kind), int(expected));
}

QTEST_APPLESS_MAIN(TestIcmpCodec)
#include "tst_icmpcodec.moc"
