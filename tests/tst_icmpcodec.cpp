// SPDX-License-Identifier: MIT
// Checksum, destination text and reply classification: no sockets involved.
#include <QtTest>

#include <cstring>

#include "probe/icmp/checksum.h"
#include "probe/icmp/icmpreply.h"
#include "support/icmpdatagrams.h"

using icmp::ReplyKind;

// Checks ICMP byte handling on buffers in memory: the checksum, the echo request writer and the
// classifier that says what a received datagram means for one request. Each _data method fills a
// Qt Test table, and the method it is named after runs once per row, fetching columns by name and
// type; ReplyKind needs its metatype declaration to be such a column. The reply rows are all built
// around one request, identifier 0x1234 and sequence 7, sent to 127.1.2.10. classifyReply() passes
// the same three values as what the prober expects, so the two must be changed together.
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
    void echoRequestLayout();
    void classifyReply_data();
    void classifyReply();
};

void TestIcmpCodec::checksumVectors_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("storedChecksum"); // as the two bytes land in the buffer

    // Read as little-endian words: 0x0100 + 0x03f2 + 0xf5f4 + 0xf7f6 = 0x1f2dc, folded to 0xf2dd,
    // inverted to 0x0d22, stored as 22 0d.
    QTest::newRow("RFC 1071 example") << QByteArray::fromHex("0001f203f4f5f6f7")
                                      << QByteArray::fromHex("220d");
    QTest::newRow("32 zero bytes") << QByteArray(32, '\0') << QByteArray::fromHex("ffff");
    QTest::newRow("empty") << QByteArray() << QByteArray::fromHex("ffff");
    // The words add up to 0x1ffff; the first fold gives 0x10000, which carries again, and only the
    // second gives 0x0001. Inverted that is 0xfffe, stored as fe ff. A single fold would lose the
    // last carry.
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
    // Only the odd-length rows depend on byte order: a ones' complement sum over whole words
    // stores the same two bytes on either kind of host, but a lone low byte does not.
    if (QSysInfo::ByteOrder != QSysInfo::LittleEndian)
        QSKIP("expected values are for a little-endian host");
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, storedChecksum);

    const quint16 sum = icmp::checksum(data.constData(), data.size());
    QByteArray stored(2, '\0');
    std::memcpy(stored.data(), &sum, 2);
    QCOMPARE(stored.toHex(), storedChecksum.toHex());
}

void TestIcmpCodec::checksumVerifiesToZero()
{
    const QByteArray request = IcmpDatagrams::echoRequest(0x1234, 0x7b);
    QCOMPARE(request.left(2).toHex(), QByteArray("0800"));
    // Bytes 2 and 3, the checksum, are left out of both comparisons; the zero sum below covers
    // them.
    QCOMPARE(request.mid(4).toHex(), QByteArray("34127b00") + QByteArray(24, '\0').toHex());
    QCOMPARE(icmp::checksum(request.constData(), request.size()), quint16(0));
    // A misaligned start reads the same words.
    QByteArray shifted = QByteArray(1, 'x') + request;
    QCOMPARE(icmp::checksum(shifted.constData() + 1, request.size()), quint16(0));
}

void TestIcmpCodec::echoRequestLayout()
{
    // What the prober sends: identifier and sequence little-endian, 24 zero
    // bytes, and the wire checksum.
    unsigned char request[32];
    // Every byte starts as 0xEE, so one that the writer leaves untouched, or an old checksum field
    // that gets into the sum, shows up in the comparison.
    std::memset(request, 0xEE, sizeof request);
    icmp::writeEchoRequest(request, sizeof request, { 0x1234, 0x7b });
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(request), sizeof request).toHex(),
             IcmpDatagrams::echoRequest(0x1234, 0x7b).toHex());
}

void TestIcmpCodec::classifyReply_data()
{
    using namespace IcmpDatagrams;
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<quint32>("source");
    QTest::addColumn<ReplyKind>("expected");

    const QString local = QStringLiteral("127.0.0.1");
    const QString target = QStringLiteral("127.1.2.10");
    const quint32 fromTarget = address(target);
    const quint32 fromOther = address(QStringLiteral("127.0.0.9"));
    const QByteArray request = echoRequest(0x1234, 7);
    // The whole IP datagram of the request, which the unreachable rows quote back.
    const QByteArray sent = datagram(local, target, request);
    const QByteArray reply = echoReplyTo(request);
    auto received = [&](const QByteArray &message) { return datagram(target, local, message); };
    // Overwrites reply bytes from an ICMP offset (0 type, 1 code, 4 identifier, 6 sequence) and
    // renews the checksum; without that the row would end as BadChecksum before the field is
    // looked at.
    auto changed = [&](int offset, const char *hex) {
        QByteArray message = reply;
        const QByteArray bytes = QByteArray::fromHex(hex);
        message.replace(offset, bytes.size(), bytes);
        return received(withChecksum(message));
    };
    QByteArray withOptions = received(reply);
    // 0x46 is version 4 with a header of six words, 24 bytes, so four no-operation option bytes go
    // in after the fixed 20. A classifier that assumed 20 would take an option byte for the ICMP
    // type.
    withOptions[0] = char(0x46);
    withOptions.insert(20, QByteArray::fromHex("01010101"));
    QByteArray damaged = reply;
    damaged[2] = char(damaged[2] ^ 0x01);

    QTest::newRow("match") << received(reply) << fromTarget << ReplyKind::Match;
    QTest::newRow("match, header with options") << withOptions << fromTarget << ReplyKind::Match;
    QTest::newRow("match, eight bytes of ICMP only")
        << received(withChecksum(reply.left(8))) << fromTarget << ReplyKind::Match;
    QTest::newRow("other source, matching otherwise") << received(reply) << fromOther
                                                      << ReplyKind::WrongSource;
    // Too short as well, yet WrongSource: the source is judged before the size.
    QTest::newRow("other source, empty") << QByteArray() << fromOther << ReplyKind::WrongSource;
    QTest::newRow("empty") << QByteArray() << fromTarget << ReplyKind::TooSmall;
    QTest::newRow("one byte") << QByteArray::fromHex("45") << fromTarget << ReplyKind::TooSmall;
    QTest::newRow("seven bytes of ICMP") << received(reply.left(7)) << fromTarget
                                         << ReplyKind::TooSmall;
    // 0x4f announces a header of 15 words, 60 bytes. Of the 67 bytes here that leaves seven for
    // ICMP, one short of the eight needed.
    QTest::newRow("header length beyond the datagram")
        << QByteArray::fromHex("4f") + QByteArray(66, '\0') << fromTarget << ReplyKind::TooSmall;
    // With a header length of zero the ICMP message starts at byte 0, so eight bytes are enough
    // and 0x40 is read as its type.
    QTest::newRow("header length zero, eight bytes")
        << withChecksum(QByteArray::fromHex("4000000000000000")) << fromTarget
        << ReplyKind::OtherType;
    QTest::newRow("damaged checksum") << received(damaged) << fromTarget << ReplyKind::BadChecksum;
    QTest::newRow("damaged data") << received(reply.left(31) + "x") << fromTarget
                                  << ReplyKind::BadChecksum;
    // The message is 8 + 24 + 4 bytes and its checksum covers all 36. Keeping 52 bytes, 20 of
    // header and 32 of ICMP, drops "more", so the sum no longer comes out.
    QTest::newRow("cut short by the buffer")
        << received(message(0, 0, 0x1234, 7, QByteArray(24, '\0') + "more")).left(52)
        << fromTarget << ReplyKind::BadChecksum;
    QTest::newRow("unreachable about this request")
        << received(unreachableAbout(sent)) << fromTarget << ReplyKind::Unreachable;
    QTest::newRow("port unreachable about this request")
        << received(unreachableAbout(sent, 3)) << fromTarget << ReplyKind::Unreachable;
    QTest::newRow("unreachable about UDP to a closed port")
        << received(unreachableAbout(udpDatagram(local, target), 3)) << fromTarget
        << ReplyKind::OtherType;
    QTest::newRow("unreachable about another identifier")
        << received(unreachableAbout(datagram(local, target, echoRequest(0x1235, 7))))
        << fromTarget << ReplyKind::OtherType;
    QTest::newRow("unreachable about an older sequence number")
        << received(unreachableAbout(datagram(local, target, echoRequest(0x1234, 6))))
        << fromTarget << ReplyKind::OtherType;
    QTest::newRow("unreachable with a zero-filled quote")
        << received(message(3, 1, 0, 0, QByteArray(28, '\0'))) << fromTarget
        << ReplyKind::OtherType;
    // 24 bytes hold the quoted IP header and four bytes of ICMP, so the quote ends just before the
    // identifier.
    QTest::newRow("unreachable with a quote cut short")
        << received(message(3, 1, 0, 0, sent.left(24))) << fromTarget << ReplyKind::OtherType;
    QTest::newRow("echo request") << received(request) << fromTarget << ReplyKind::OtherType;
    QTest::newRow("time exceeded") << changed(0, "0b") << fromTarget << ReplyKind::OtherType;
    // From here on the type is echo reply, so a wrong code, identifier or sequence number is a
    // Mismatch, not OtherType.
    QTest::newRow("another code") << changed(1, "01") << fromTarget << ReplyKind::Mismatch;
    QTest::newRow("another identifier") << changed(4, "3512") << fromTarget << ReplyKind::Mismatch;
    // The bytes 12 34 read little-endian give 0x3412, not 0x1234.
    QTest::newRow("identifier in network order") << changed(4, "1234") << fromTarget
                                                 << ReplyKind::Mismatch;
    QTest::newRow("older sequence number") << changed(6, "0600") << fromTarget
                                           << ReplyKind::Mismatch;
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
