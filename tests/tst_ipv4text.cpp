// SPDX-License-Identifier: MIT
// How a target address is read, from the octet boxes and from a row alike.
#include <QtTest>

#include <cstring>

#include "probe/icmp/ipv4text.h"

using icmp::AddressVerdict;

// Checks how dotted decimal text becomes an IPv4 address and back, using strings alone.
// checkAddress() covers whole addresses and tells a bad part from a wrong number of parts;
// partAsToIntReadsIt() tries many spellings of a single part in the last position. Both go through
// check(), which hands a QString over as UTF-16 with its length. The addresses hold their octets
// in network order in memory, so the tests reach single octets with memcpy instead of shifts. The
// metatype declaration lets AddressVerdict be a table column.
Q_DECLARE_METATYPE(icmp::AddressVerdict)

namespace {
// The length is passed separately, so a NUL inside the text counts as a character and does not end
// it.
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
    // Left empty in the rows that are refused, where checkAddress() returns before reading it.
    QTest::addColumn<QString>("meant"); // as plain dotted decimal

    QTest::newRow("plain") << "192.168.1.20" << AddressVerdict::Valid << "192.168.1.20";
    // Not octal, as the C library's inet_aton() would have it: 010 means 10 here, not 8.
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
    // The text after the last dot is an empty fourth part, so the count is right and the value is
    // what is wrong.
    QTest::newRow("trailing dot") << "10.0.7." << AddressVerdict::BadValue << QString();
    QTest::newRow("letters") << "10.0.0.x" << AddressVerdict::BadValue << QString();
    QTest::newRow("space inside a part") << "10.0.0.1 2" << AddressVerdict::BadValue << QString();
    QTest::newRow("sign alone") << "10.0.0.+" << AddressVerdict::BadValue << QString();
    QTest::newRow("two signs") << "10.0.0.+-7" << AddressVerdict::BadValue << QString();
    QTest::newRow("hex") << "10.0.0.0x7" << AddressVerdict::BadValue << QString();
    // Twenty digits exceed even an unsigned 64-bit integer, so a sum that wrapped around could
    // pass for a small value.
    QTest::newRow("huge") << "10.0.0.99999999999999999999" << AddressVerdict::BadValue << QString();
    // The length of 9 takes in the NUL; without it the text would end after the 7 and be valid.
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

    // A recognisable value, to show that a refused text leaves the caller's address untouched.
    std::uint32_t address = 0xDEADBEEF;
    QCOMPARE(int(check(text, &address)), int(verdict));
    if (verdict != AddressVerdict::Valid) {
        QCOMPARE(address, 0xDEADBEEFu);
        return;
    }
    QCOMPARE(QString::fromStdString(icmp::formatIpv4(address)), meant);
    // The address pointer may be null when only the verdict is wanted.
    QCOMPARE(int(check(text, nullptr)), int(verdict));
}

void TestIpv4Text::partAsToIntReadsIt_data()
{
    // The one rule reads a part exactly as Qt 5's QString::toInt(&ok, 10)
    // does, which is how the octet boxes were always read; Qt 6's toInt
    // takes no Unicode spaces or minus sign, so the rule is its own.
    QTest::addColumn<QString>("part");
    QTest::addColumn<int>("value"); // -1: refused

    const auto row = [](const char *tag, const QString &part, int value) {
        QTest::newRow(tag) << part << value;
    };
    row("plain", QStringLiteral("7"), 7);
    row("leading zeros", QStringLiteral("007"), 7);
    // The value sets the limit, not the number of digits: 31 of them still make 12.
    row("many leading zeros", QStringLiteral("0000000000000000000000000000012"), 12);
    row("plus", QStringLiteral("+7"), 7);
    row("minus zero", QStringLiteral("-0"), 0);
    row("minus seven", QStringLiteral("-7"), -1);
    row("space before", QStringLiteral(" 7"), 7);
    row("space after", QStringLiteral("7 "), 7);
    row("line feed and return", QStringLiteral("\n7\r"), 7);
    row("vertical tab and form feed", QStringLiteral("\v7\f"), 7);
    row("exponent", QStringLiteral("1e2"), -1);
    row("decimal point", QStringLiteral("7."), -1);
    row("group separator", QStringLiteral("1,0"), -1);
    row("hex", QStringLiteral("0x7"), -1);
    row("plus alone", QStringLiteral("+"), -1);
    row("minus alone", QStringLiteral("-"), -1);
    row("space alone", QStringLiteral(" "), -1);
    row("space after the sign", QStringLiteral("+ 7"), -1);
    row("two minus signs", QStringLiteral("--0"), -1);
    row("256", QStringLiteral("256"), -1);
    row("255", QStringLiteral("255"), 255);
    row("minus sign U+2212", QString(QChar(0x2212)) + QStringLiteral("0"), 0);
    row("figure space", QString(QChar(0x2007)) + QStringLiteral("7"), 7);
    row("ideographic space", QString(QChar(0x3000)) + QStringLiteral("7"), 7);
    row("line separator", QString(QChar(0x2028)) + QStringLiteral("7"), 7);
    row("next line U+0085", QString(QChar(0x0085)) + QStringLiteral("7"), 7);
    row("ogham space", QString(QChar(0x1680)) + QStringLiteral("7"), 7);
    // Despite its name this character is not in Unicode's space category, so it is refused like a
    // letter. The two rows below are digits to Unicode, but only 0 to 9 count here.
    row("zero width space is no space", QString(QChar(0x200B)) + QStringLiteral("7"), -1);
    row("Arabic-Indic five", QString(QChar(0x0665)), -1);
    row("fullwidth seven", QString(QChar(0xFF17)), -1);
}

void TestIpv4Text::partAsToIntReadsIt()
{
    QFETCH(QString, part);
    QFETCH(int, value);

    std::uint32_t address = 0;
    // The part becomes the last octet of an otherwise valid address. A part with a dot in it, such
    // as "7.", makes five parts; that still meets the -1 of its row, because only Valid or not is
    // compared.
    const AddressVerdict verdict = check(QStringLiteral("10.0.0.") + part, &address);
    QCOMPARE(verdict == AddressVerdict::Valid, value >= 0);
    if (value >= 0) {
        unsigned char octets[4];
        std::memcpy(octets, &address, sizeof octets);
        // Octets lie in memory as they are written, so the last part is at index 3 on any host.
        QCOMPARE(int(octets[3]), value);
    }
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    bool ok = false;
    const int read = part.toInt(&ok, 10);
    // toInt() also accepts numbers outside an octet, so they are turned into -1 to match the
    // table: "-7" reads as -7 and "256" as 256, and both count as refused.
    QCOMPARE(ok && read >= 0 && read <= 255 ? read : -1, value);
#endif
}

void TestIpv4Text::formatAddress()
{
    // Four different octets show any swap in order; 0 and 10 also show that nothing is padded or
    // dropped.
    const unsigned char octets[4] = {0, 10, 200, 255};
    std::uint32_t address = 0;
    std::memcpy(&address, octets, sizeof octets);
    QCOMPARE(icmp::formatIpv4(address), std::string("0.10.200.255"));
}

QTEST_APPLESS_MAIN(TestIpv4Text)
#include "tst_ipv4text.moc"
