// SPDX-License-Identifier: MIT
// How an IPv6 literal is read from a list or a paste, and written back in
// its short form.
#include <QtTest>

#include "probe/icmp/icmpplatform.h"
#include "probe/icmp/ipv6text.h"

namespace {
// The short form of text, or "" where it is no IPv6 literal.
QString reread(const QString &text)
{
    // The address bytes are used only after readIpv6Text has returned true; a refused text leaves
    // this function before they are formatted.
    icmp::Ipv6Address address;
    // The length goes along with the UTF-16 pointer, so it counts code units of the QString's own
    // buffer, which stays valid while text is unchanged.
    if (!icmp::readIpv6Text(reinterpret_cast<const char16_t *>(text.utf16()), std::size_t(text.size()),
                            address.bytes))
        return QString();
    return QString::fromStdString(icmp::formatIpv6(address));
}
} // namespace

// QtTest calls read_data() first, then runs read() once for each row it added.
class TestIpv6Text : public QObject
{
    Q_OBJECT

private slots:
    void read_data();
    void read();
};

void TestIpv6Text::read_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shortForm");

    QTest::newRow("loopback") << "::1" << "::1";
    QTest::newRow("unspecified") << "::" << "::";
    QTest::newRow("full") << "2001:0db8:0000:0000:0000:ff00:0042:8329" << "2001:db8::ff00:42:8329";
    QTest::newRow("upper case") << "FD00:7A::1" << "fd00:7a::1";
    QTest::newRow("gap at the end") << "fe80::" << "fe80::";
    QTest::newRow("single zero group stays") << "2001:db8:0:1:1:1:1:1" << "2001:db8:0:1:1:1:1:1";
    // Both zero runs are two groups long, and the left one becomes the gap.
    QTest::newRow("first of equal runs") << "2001:0:0:1:0:0:1:1" << "2001::1:0:0:1:1";
    // The run of three at the fifth group beats the run of two at the second.
    QTest::newRow("longest run") << "1:0:0:2:0:0:0:3" << "1:0:0:2::3";
    // The dotted tail fills two groups: 192.0 is c000 and 2.1 is 0201, written 201.
    QTest::newRow("IPv4 tail") << "::ffff:192.0.2.1" << "::ffff:c000:201";
    QTest::newRow("IPv4 tail, full") << "0:0:0:0:0:ffff:10.0.0.1" << "::ffff:a00:1";
    QTest::newRow("two gaps") << "1::2::3" << "";
    QTest::newRow("nine groups") << "1:2:3:4:5:6:7:8:9" << "";
    QTest::newRow("seven groups") << "1:2:3:4:5:6:7" << "";
    // Eight groups are already there, so the gap has nothing to stand for.
    QTest::newRow("gap with eight groups") << "1:2:3:4::5:6:7:8" << "";
    QTest::newRow("five digits") << "12345::1" << "";
    QTest::newRow("leading colon") << ":1::2" << "";
    QTest::newRow("trailing colon") << "1::2:" << "";
    QTest::newRow("triple colon") << ":::1" << "";
    QTest::newRow("letters past f") << "fg::1" << "";
    QTest::newRow("IPv4 alone") << "10.0.0.1" << "";
    QTest::newRow("IPv4 tail too big") << "::1.2.3.256" << "";
    QTest::newRow("IPv4 tail with a leading zero") << "::1.2.3.04" << "";
    QTest::newRow("IPv4 tail not last") << "::1.2.3.4:1" << "";
    // The tail counts as two groups, so seven before it make nine.
    QTest::newRow("IPv4 tail past eight groups") << "1:2:3:4:5:6:7:1.2.3.4" << "";
    QTest::newRow("zone is not read here") << "fe80::1%eth0" << "";
    QTest::newRow("empty") << "" << "";
    // The reader trims nothing; a caller has to cut white space first.
    QTest::newRow("white space") << " ::1" << "";
}

void TestIpv6Text::read()
{
    QFETCH(QString, text);
    QFETCH(QString, shortForm);
    QCOMPARE(reread(text), shortForm);
}

QTEST_GUILESS_MAIN(TestIpv6Text)
#include "tst_ipv6text.moc"
