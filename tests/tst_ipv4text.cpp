// SPDX-License-Identifier: MIT
// How a target address is read, from the octet boxes and from a row alike.
#include <QtTest>

#include <cstring>

#include "probe/icmp/ipv4text.h"

using icmp::AddressVerdict;

Q_DECLARE_METATYPE(icmp::AddressVerdict)

namespace {
AddressVerdict check(const QString &text, std::uint32_t *address)
{
    return icmp::checkAddress(reinterpret_cast<const char16_t *>(text.utf16()),
                              std::size_t(text.size()), address);
}
} // namespace

class TestIpv4Text : public QObject
{
    Q_OBJECT

private slots:
    void checkAddress_data();
    void checkAddress();
    void partAsToIntReadsIt_data();
    void partAsToIntReadsIt();
    void formatAddress();
};

void TestIpv4Text::checkAddress_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<AddressVerdict>("verdict");
    QTest::addColumn<QString>("meant"); // as plain dotted decimal

    QTest::newRow("plain") << "192.168.1.20" << AddressVerdict::Valid << "192.168.1.20";
    QTest::newRow("leading zeros are decimal") << "010.001.002.000" << AddressVerdict::Valid << "10.1.2.0";
    QTest::newRow("many leading zeros") << "0000127.1.2.3" << AddressVerdict::Valid << "127.1.2.3";
    QTest::newRow("plus sign") << "10.0.0.+7" << AddressVerdict::Valid << "10.0.0.7";
    QTest::newRow("minus zero") << "10.0.-0.7" << AddressVerdict::Valid << "10.0.0.7";
    QTest::newRow("spaces around a part") << " 10.0.0. 7 " << AddressVerdict::Valid << "10.0.0.7";
    QTest::newRow("tab and no-break space") << "\t10.0.0.7\u00A0" << AddressVerdict::Valid << "10.0.0.7";
    QTest::newRow("255") << "255.255.255.255" << AddressVerdict::Valid << "255.255.255.255";
    QTest::newRow("256") << "10.0.0.256" << AddressVerdict::BadValue << QString();
    QTest::newRow("minus one") << "10.0.0.-1" << AddressVerdict::BadValue << QString();
    QTest::newRow("empty part") << "10..0.7" << AddressVerdict::BadValue << QString();
    QTest::newRow("trailing dot") << "10.0.7." << AddressVerdict::BadValue << QString();
    QTest::newRow("letters") << "10.0.0.x" << AddressVerdict::BadValue << QString();
    QTest::newRow("space inside a part") << "10.0.0.1 2" << AddressVerdict::BadValue << QString();
    QTest::newRow("sign alone") << "10.0.0.+" << AddressVerdict::BadValue << QString();
    QTest::newRow("two signs") << "10.0.0.+-7" << AddressVerdict::BadValue << QString();
    QTest::newRow("hex") << "10.0.0.0x7" << AddressVerdict::BadValue << QString();
    QTest::newRow("huge") << "10.0.0.99999999999999999999" << AddressVerdict::BadValue << QString();
    QTest::newRow("embedded NUL") << QString::fromUtf8("10.0.0.7\0", 9) << AddressVerdict::BadValue << QString();
    QTest::newRow("three parts") << "10.0.7" << AddressVerdict::WrongPartCount << QString();
    QTest::newRow("five parts") << "10.0.0.1.2" << AddressVerdict::WrongPartCount << QString();
    QTest::newRow("single number") << "2130706433" << AddressVerdict::WrongPartCount << QString();
    QTest::newRow("empty") << "" << AddressVerdict::WrongPartCount << QString();
}

void TestIpv4Text::checkAddress()
{
    QFETCH(QString, text);
    QFETCH(AddressVerdict, verdict);
    QFETCH(QString, meant);

    std::uint32_t address = 0xDEADBEEF;
    QCOMPARE(int(check(text, &address)), int(verdict));
    if (verdict != AddressVerdict::Valid) {
        QCOMPARE(address, 0xDEADBEEFu);
        return;
    }
    QCOMPARE(QString::fromStdString(icmp::formatIpv4(address)), meant);
    QCOMPARE(int(check(text, nullptr)), int(verdict));
}

void TestIpv4Text::partAsToIntReadsIt_data()
{
    // The one rule must read a part exactly as QString::toInt(&ok, 10) does,
    // which is how the octet boxes were always read.
    QTest::addColumn<QString>("part");
    const QStringList parts = {
        QStringLiteral("7"), QStringLiteral("007"), QStringLiteral("+7"), QStringLiteral("-0"),
        QStringLiteral("-7"), QStringLiteral(" 7"), QStringLiteral("7 "), QStringLiteral("\n7\r"),
        QStringLiteral("\v7\f"), QStringLiteral("1e2"), QStringLiteral("7."), QStringLiteral("1,0"),
        QStringLiteral("0x7"), QStringLiteral("+"), QStringLiteral("-"), QStringLiteral(" "),
        QStringLiteral("+ 7"), QStringLiteral("--0"), QStringLiteral("256"), QStringLiteral("255"),
        QString(QChar(0x2212)) + QStringLiteral("0"), // the minus sign
        QString(QChar(0x2007)) + QStringLiteral("7"), // figure space
        QString(QChar(0x3000)) + QStringLiteral("7"), // ideographic space
        QString(QChar(0x2028)) + QStringLiteral("7"), // line separator
        QString(QChar(0x200B)) + QStringLiteral("7"), // zero width space: no space
        QString(QChar(0x0085)) + QStringLiteral("7"),
        QString(QChar(0x1680)) + QStringLiteral("7"),
        QString(QChar(0x0665)), // Arabic-Indic five
        QString(QChar(0xFF17)), // fullwidth seven
        QStringLiteral("0000000000000000000000000000012"),
    };
    for (const QString &part : parts)
        QTest::newRow(qPrintable(QStringLiteral("U+%1 %2").arg(part.at(0).unicode(), 4, 16, QLatin1Char('0')).arg(part.simplified()))) << part;
}

void TestIpv4Text::partAsToIntReadsIt()
{
    QFETCH(QString, part);
    bool ok = false;
    const int value = part.toInt(&ok, 10);
    const bool accepted = ok && value >= 0 && value <= 255;

    std::uint32_t address = 0;
    const AddressVerdict verdict = check(QStringLiteral("10.0.0.") + part, &address);
    QCOMPARE(verdict == AddressVerdict::Valid, accepted);
    if (accepted) {
        unsigned char octets[4];
        std::memcpy(octets, &address, sizeof octets);
        QCOMPARE(int(octets[3]), value);
    }
}

void TestIpv4Text::formatAddress()
{
    const unsigned char octets[4] = {0, 10, 200, 255};
    std::uint32_t address = 0;
    std::memcpy(&address, octets, sizeof octets);
    QCOMPARE(icmp::formatIpv4(address), std::string("0.10.200.255"));
}

QTEST_APPLESS_MAIN(TestIpv4Text)
#include "tst_ipv4text.moc"
