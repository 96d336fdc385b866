// SPDX-License-Identifier: MIT
// How an address typed into the octet boxes, or held by a row, is read.
#include <QtTest>

#include <cstring>

#include "targets/targetaddress.h"

using TargetAddress::Verdict;

// Registers the enum with QVariant, which is how addColumn and QFETCH carry a Verdict from the
// data table to check().
Q_DECLARE_METATYPE(TargetAddress::Verdict)

class TestTargetAddress : public QObject
{
    Q_OBJECT

private slots:
    void check_data();
    void check();
};

void TestTargetAddress::check_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Verdict>("verdict");
    QTest::addColumn<QString>("meant"); // as plain dotted decimal

    QTest::newRow("plain") << "192.168.1.20" << Verdict::Valid << "192.168.1.20";
    QTest::newRow("leading zeros") << "010.001.002.000" << Verdict::Valid << "10.1.2.0";
    QTest::newRow("plus sign") << "10.0.0.+7" << Verdict::Valid << "10.0.0.7";
    // "-0" reads as the number 0, so it is within 0 to 255; "-1" below is not.
    QTest::newRow("minus zero") << "10.0.-0.7" << Verdict::Valid << "10.0.0.7";
    QTest::newRow("spaces around a part") << " 10.0.0. 7 " << Verdict::Valid << "10.0.0.7";
    QTest::newRow("255") << "255.255.255.255" << Verdict::Valid << "255.255.255.255";
    QTest::newRow("256") << "10.0.0.256" << Verdict::BadValue << QString();
    QTest::newRow("minus one") << "10.0.0.-1" << Verdict::BadValue << QString();
    QTest::newRow("empty part") << "10..0.7" << Verdict::BadValue << QString();
    QTest::newRow("letters") << "10.0.0.x" << Verdict::BadValue << QString();
    QTest::newRow("space inside a part") << "10.0.0.1 2" << Verdict::BadValue << QString();
    QTest::newRow("hex") << "10.0.0.0x7" << Verdict::BadValue << QString();
    QTest::newRow("huge") << "10.0.0.99999999999" << Verdict::BadValue << QString();
    QTest::newRow("three parts") << "10.0.7" << Verdict::WrongPartCount << QString();
    QTest::newRow("five parts") << "10.0.0.1.2" << Verdict::WrongPartCount << QString();
    // An empty text is one empty part, so the part count is wrong. "10..0.7" above has its four
    // parts, one of them empty, and so is a bad value.
    QTest::newRow("empty") << "" << Verdict::WrongPartCount << QString();
}

void TestTargetAddress::check()
{
    QFETCH(QString, text);
    QFETCH(Verdict, verdict);
    QFETCH(QString, meant);

    // A marker no row expects: after a refused text it must still be there, which shows that
    // check() leaves the output alone unless the verdict is Valid.
    std::uint32_t address = 0xDEADBEEF;
    QCOMPARE(int(TargetAddress::check(text, &address)), int(verdict));
    if (verdict != Verdict::Valid) {
        QCOMPARE(address, 0xDEADBEEFu);
        return;
    }
    unsigned char octets[4];
    std::memcpy(octets, &address, sizeof octets);
    QCOMPARE(QStringLiteral("%1.%2.%3.%4").arg(octets[0]).arg(octets[1]).arg(octets[2]).arg(octets[3]),
             meant);
}

QTEST_APPLESS_MAIN(TestTargetAddress)
#include "tst_targetaddress.moc"
