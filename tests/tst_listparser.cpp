// SPDX-License-Identifier: MIT
// Target list texts and pasted text: which targets they give, with which
// names, and which lines are refused and why.
#include "lists/listfile.h"
#include "lists/listformat.h"
#include "lists/listparser.h"
#include "lists/listreport.h"
#include "lists/pastesplitter.h"

#include <QtTest>

namespace {
// These reasons are taken from the parser by handing it a sample of each kind of mistake. The
// tests then check which reason a line gets, and a change of wording needs no change here.
const QString wrongParts = ListParser::refusal(QStringLiteral("1.2.3"));
const QString badValue = ListParser::refusal(QStringLiteral("1.2.3.256"));
// Spelled out, unlike the reasons taken from refusal(), so a change of this wording makes the
// tests fail.
const QString noHost = QString::fromUtf8("0.0.0.0 不指向任何主机");
const QString broadcast = QString::fromUtf8("255.255.255.255 是广播地址，不是一台主机");
const QString badIpv6 = ListParser::refusal(QStringLiteral("1::2::3"));

// count distinct loopback addresses, one a line, starting at 127.1.0.1.
QByteArray distinctLines(int count)
{
    QByteArray bytes;
    for (int i = 1; i <= count; ++i)
        bytes += "127.1." + QByteArray::number(i / 256) + '.' + QByteArray::number(i % 256) + '\n';
    return bytes;
}

// "address|name@line" per entry.
QStringList described(const QList<ListEntry> &entries)
{
    QStringList lines;
    for (const ListEntry &entry : entries)
        lines.append(QStringLiteral("%1|%2@%3").arg(entry.address, entry.name).arg(entry.line));
    return lines;
}

// "line:text:reason" per refused line.
QStringList described(const QList<RefusedEntry> &refused)
{
    QStringList lines;
    // The text and the reason go in together and last, so a percent sign in a refused line is not
    // taken for a place marker.
    for (const RefusedEntry &entry : refused)
        lines.append(QStringLiteral("%1:%2:%3").arg(entry.line).arg(entry.text, entry.reason));
    return lines;
}
} // namespace

// Runs list files through ListParser::parse() and pasted text through PasteSplitter::split(), and
// flattens the resulting entries and refusals with described() so that a whole result is compared
// as one string list. Several tests send the same input both ways, because the two must agree on
// addresses, limits and reasons while they differ in how text is cut up. A slot without a _data
// partner runs once.
class TestListParser : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void badAddressIsRefused_data();
    void badAddressIsRefused();
    void hostlessAddressIsRefused_data();
    void hostlessAddressIsRefused();
    void oneTargetPerAddressValue_data();
    void oneTargetPerAddressValue();
    void limit_data();
    void limit();
    void notText_data();
    void notText();
    void tenThousandLines();
    void formattedTextReadsBack();
    void documentedExampleLoads();
    void paste_data();
    void paste();
    void report_data();
    void report();
    void storableName_data();
    void storableName();
    void ranges_data();
    void ranges();
    void rangeOverLimit_data();
    void rangeOverLimit();
    void namesAndIpv6_data();
    void namesAndIpv6();
};

void TestListParser::parse_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("refused");

    QTest::newRow("empty file") << QByteArray() << QStringList() << QStringList();
    // Lines without content are skipped silently and are not reported as refused.
    QTest::newRow("blank lines and comments only")
        << QByteArray("\n   \n# a comment\n\t# indented\n") << QStringList() << QStringList();
    QTest::newRow("addresses alone")
        << QByteArray("10.0.0.1\n10.0.0.2\n") << QStringList{"10.0.0.1|@1", "10.0.0.2|@2"}
        << QStringList();
    QTest::newRow("no line end at the end")
        << QByteArray("10.0.0.1\n10.0.0.2") << QStringList{"10.0.0.1|@1", "10.0.0.2|@2"}
        << QStringList();
    // The first white space ends the address. Further runs of it inside the name shrink to one
    // space.
    QTest::newRow("names with spaces")
        << QByteArray("10.0.0.1 core switch  rack 4\n10.0.0.2\tprinter\n")
        << QStringList{"10.0.0.1|core switch rack 4@1", "10.0.0.2|printer@2"} << QStringList();
    QTest::newRow("Chinese names")
        << QString::fromUtf8("192.168.1.1 路由器\n192.168.1.9   三楼 打印机\n").toUtf8()
        << QStringList{QString::fromUtf8("192.168.1.1|路由器@1"),
                       QString::fromUtf8("192.168.1.9|三楼 打印机@2")}
        << QStringList();
    QTest::newRow("comment after the address and after a name")
        << QByteArray("10.0.0.1 # no name\n10.0.0.2 gateway # the way out\n")
        << QStringList{"10.0.0.1|@1", "10.0.0.2|gateway@2"} << QStringList();
    QTest::newRow("surrounding white space")
        << QByteArray("   10.0.0.1   nas   \n\t10.0.0.2\t\n")
        << QStringList{"10.0.0.1|nas@1", "10.0.0.2|@2"} << QStringList();
    QTest::newRow("CRLF line ends")
        << QByteArray("10.0.0.1 a\r\n\r\n10.0.0.2\r\n")
        << QStringList{"10.0.0.1|a@1", "10.0.0.2|@3"} << QStringList();
    // The literal is in two pieces because a hex escape takes in all hex digits that follow;
    // joined up, the 10 of the address would become part of the last byte.
    QTest::newRow("byte-order mark")
        << QByteArray("\xEF\xBB\xBF" "10.0.0.1 first\n")
        << QStringList{"10.0.0.1|first@1"} << QStringList();
    // The parser reports repeated addresses and leaves it to its caller what to do with them.
    QTest::newRow("duplicates are kept in file order")
        << QByteArray("10.0.0.1 a\n10.0.0.2\n10.0.0.1 b\n")
        << QStringList{"10.0.0.1|a@1", "10.0.0.2|@2", "10.0.0.1|b@3"} << QStringList();
    QTest::newRow("address as written, leading zeros kept")
        << QByteArray("010.000.000.001\n") << QStringList{"010.000.000.001|@1"} << QStringList();
    // The address has to come first, so a name before it is refused. The whole line is quoted in
    // the refusal, and the good lines around it are still read.
    QTest::newRow("bad lines among good ones")
        << QByteArray("10.0.0.1\nrouter 10.0.0.2\n10.0.0.300 big\n10.0.0.4\n")
        << QStringList{"10.0.0.1|@1", "10.0.0.4|@4"}
        << QStringList{"2:router 10.0.0.2:" + wrongParts, "3:10.0.0.300 big:" + badValue};
    QTest::newRow("a host name is no address")
        << QByteArray("printer.example.org\n") << QStringList()
        << QStringList{"1:printer.example.org:" + wrongParts};
    // A comma does not separate addresses in a list file, as it does in a paste. Cut at its dots
    // this word has seven parts, hence the reason.
    QTest::newRow("address with a comma")
        << QByteArray("10.0.0.1,10.0.0.2\n") << QStringList()
        << QStringList{"1:10.0.0.1,10.0.0.2:" + wrongParts};
    // The spelling is kept, capitals and dotted tail included. A zone belongs to the address, so
    // the name starts after the white space that follows it.
    QTest::newRow("IPv6 literals as written, with names and zones")
        << QByteArray("2001:DB8::1 core\nfe80::1%eth0 link # by the zone\n::1\n64:ff9b::10.0.0.1\n")
        << QStringList{"2001:DB8::1|core@1", "fe80::1%eth0|link@2", "::1|@3", "64:ff9b::10.0.0.1|@4"}
        << QStringList();
}

// parse() returns true even when lines are refused; those are part of the result. False is kept
// for bytes that are no text, which notText() covers.
void TestListParser::parse()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, entries);
    QFETCH(QStringList, refused);

    ParsedList parsed;
    QVERIFY(ListParser::parse(bytes, &parsed));
    QCOMPARE(described(parsed.entries), entries);
    QCOMPARE(described(parsed.refused), refused);
}

void TestListParser::badAddressIsRefused_data()
{
    // The octet check's own cases of refusal, each as the address of a line.
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("reason");

    QTest::newRow("256") << "10.0.0.256" << badValue;
    QTest::newRow("minus one") << "10.0.0.-1" << badValue;
    // An empty part still counts as a part, so there are four and the value is at fault, not the
    // number of parts.
    QTest::newRow("empty part") << "10..0.7" << badValue;
    QTest::newRow("trailing dot") << "10.0.7." << badValue;
    QTest::newRow("letters") << "10.0.0.x" << badValue;
    QTest::newRow("sign alone") << "10.0.0.+" << badValue;
    // One plus sign passes the octet check, as oneTargetPerAddressValue_data() shows with +12, but
    // a second sign does not.
    QTest::newRow("two signs") << "10.0.0.+-7" << badValue;
    QTest::newRow("hex") << "10.0.0.0x7" << badValue;
    // Too large even for a 64-bit integer, so a failed conversion has to end in a refusal and not
    // in a wrapped value.
    QTest::newRow("huge") << "10.0.0.99999999999999999999" << badValue;
    QTest::newRow("three parts") << "10.0.7" << wrongParts;
    QTest::newRow("five parts") << "10.0.0.1.2" << wrongParts;
    QTest::newRow("single number") << "2130706433" << wrongParts;
    QTest::newRow("IPv6 with two gaps") << "2001:db8::1::2" << badIpv6;
    QTest::newRow("IPv6 with nine groups") << "1:2:3:4:5:6:7:8:9" << badIpv6;
    QTest::newRow("IPv6 group of five digits") << "2001:db8::12345" << badIpv6;
    QTest::newRow("IPv6 ending in one colon") << "2001:db8:" << badIpv6;
    QTest::newRow("IPv6 with a bad IPv4 tail") << "::ffff:1.2.3.256" << badIpv6;
    QTest::newRow("IPv6 zone without a name") << "fe80::1%" << QString::fromUtf8("% 后缺少接口名");
}

void TestListParser::badAddressIsRefused()
{
    QFETCH(QString, address);
    QFETCH(QString, reason);

    // The expected reasons come from refusal() itself. Were it to find nothing wrong with its
    // sample, the comparison below would expect a refusal without a reason.
    QVERIFY(!reason.isEmpty());
    ParsedList parsed;
    QVERIFY(ListParser::parse(("10.0.0.1\n" + address + " its name\n").toUtf8(), &parsed));
    QCOMPARE(described(parsed.entries), QStringList{"10.0.0.1|@1"});
    QCOMPARE(described(parsed.refused), QStringList{"2:" + address + " its name:" + reason});
}

void TestListParser::hostlessAddressIsRefused_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("reason");

    QTest::newRow("any address") << "0.0.0.0" << noHost;
    // The check goes by value and not by text, so zero-padded spellings are caught as well.
    QTest::newRow("any address, zero-padded") << "000.0.00.0" << noHost;
    QTest::newRow("broadcast") << "255.255.255.255" << broadcast;
    QTest::newRow("IPv6 unspecified") << "::" << QString::fromUtf8(":: 不指向任何主机");
    // The reason names the address in its short form, however the line spells it.
    QTest::newRow("IPv6 unspecified, long") << "0:0:0:0:0:0:0:0" << QString::fromUtf8(":: 不指向任何主机");
    QTest::newRow("IPv6 multicast") << "ff02::1" << QString::fromUtf8("ff02::1 是组播地址，不是一台主机");
    QTest::newRow("IPv4-mapped") << "::ffff:10.0.0.1"
                                 << QString::fromUtf8("::ffff:10.0.0.1 是 IPv4 映射地址，请直接写 IPv4 地址");
    QTest::newRow("broadcast, zero-padded") << "255.255.255.0255" << broadcast;
}

// These addresses are well formed but no single host to probe. Both ways in must refuse them with
// the same reason.
void TestListParser::hostlessAddressIsRefused()
{
    QFETCH(QString, address);
    QFETCH(QString, reason);

    ParsedList parsed;
    QVERIFY(ListParser::parse(("10.0.0.1\n" + address + " its name\n").toUtf8(), &parsed));
    QCOMPARE(described(parsed.entries), QStringList{"10.0.0.1|@1"});
    QCOMPARE(described(parsed.refused), QStringList{"2:" + address + " its name:" + reason});
    const ParsedList pasted = PasteSplitter::split(QStringLiteral("10.0.0.1, ") + address);
    QCOMPARE(described(pasted.entries), QStringList{"10.0.0.1|@1"});
    // The text is an item of its own here: no name goes with it, and the 2 counts items instead of
    // lines.
    QCOMPARE(described(pasted.refused), QStringList{"2:" + address + ":" + reason});
}

// Two spellings of one address are one target. Later entries take over the spelling seen first but
// keep their own name and line number.
void TestListParser::oneTargetPerAddressValue_data()
{
    QTest::addColumn<QString>("text");       // one address a line; the paste has them in one line
    QTest::addColumn<QStringList>("entries"); // of the list file

    // Octets are read as decimal, so 010 is 10 and not octal 8.
    QTest::newRow("a zero-padded octet")
        << "127.1.2.010 a\n127.1.2.10 b\n"
        << QStringList{"127.1.2.010|a@1", "127.1.2.010|b@2"};
    QTest::newRow("the plain text first")
        << "127.1.2.10\n127.1.2.0010\n10.0.0.1\n127.001.02.10\n"
        << QStringList{"127.1.2.10|@1", "127.1.2.10|@2", "10.0.0.1|@3", "127.1.2.10|@4"};
    QTest::newRow("IPv6 written two ways")
        << "fd00:7a::1 a\nFD00:7A:0:0:0:0:0:1 b\nfd00:7a::2\n"
        << QStringList{"fd00:7a::1|a@1", "fd00:7a::1|b@2", "fd00:7a::2|@3"};
    // The zone is part of what makes a target: the same address with another zone, or with none,
    // is a different one. The third line differs from the first in spelling only.
    QTest::newRow("IPv6 zones apart")
        << "fe80::1%zt6near\nfe80::1%zt6far\nfe80::0:1%zt6near\nfe80::1\n"
        << QStringList{"fe80::1%zt6near|@1", "fe80::1%zt6far|@2", "fe80::1%zt6near|@3", "fe80::1|@4"};
    // With its plus sign the first spelling still has the value 12, and the two plain ones after
    // it take on that spelling.
    QTest::newRow("a sign the octet check takes")
        << "127.1.2.+12\n127.1.2.0012\n127.1.2.12\n"
        << QStringList{"127.1.2.+12|@1", "127.1.2.+12|@2", "127.1.2.+12|@3"};
}

// One text serves both ways in. The paste is built from the addresses alone, since a name would be
// split off as an item of its own.
void TestListParser::oneTargetPerAddressValue()
{
    QFETCH(QString, text);
    QFETCH(QStringList, entries);

    ParsedList parsed;
    QVERIFY(ListParser::parse(text.toUtf8(), &parsed));
    QCOMPARE(described(parsed.entries), entries);
    // Pasted, the names go and each line is an item.
    QStringList pastedEntries;
    for (const QString &entry : entries)
        pastedEntries.append(entry.section(QLatin1Char('|'), 0, 0) + QStringLiteral("|@")
                             + entry.section(QLatin1Char('@'), 1));
    QStringList addresses;
    // Skipping empty parts drops the piece after the last line end, so item numbers match line
    // numbers.
    for (const QString &line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        addresses.append(line.section(QLatin1Char(' '), 0, 0));
    QCOMPARE(described(PasteSplitter::split(addresses.join(QLatin1Char(' '))).entries), pastedEntries);
}

void TestListParser::limit_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("entries");
    QTest::addColumn<bool>("over");

    QTest::newRow("at the limit") << distinctLines(ListParser::maxTargets) << ListParser::maxTargets << false;
    // The target past the limit is left out and sets overLimit; the ones before it stay.
    QTest::newRow("one past it") << distinctLines(ListParser::maxTargets + 1) << ListParser::maxTargets << true;
    QTest::newRow("far past it, reading stops")
        << distinctLines(ListParser::maxTargets * 10) << ListParser::maxTargets << true;
    // Lines, not targets: the same address many times is one target.
    QTest::newRow("many lines of few targets")
        << distinctLines(2).repeated(ListParser::maxTargets) << 2 * ListParser::maxTargets << false;
    QTest::newRow("zero-padded spellings are no new targets")
        << distinctLines(ListParser::maxTargets) + "127.1.0.001\n127.1.00.2\n"
        << ListParser::maxTargets + 2 << false;
}

// The same bytes go through the parser, the paste and a file on disk, and all three must give the
// same count and the same flag. The counts can agree because the lines hold nothing but an
// address.
void TestListParser::limit()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, entries);
    QFETCH(bool, over);

    ParsedList parsed;
    QVERIFY(ListParser::parse(bytes, &parsed, ListParser::maxTargets));
    QCOMPARE(parsed.entries.size(), entries);
    QCOMPARE(parsed.overLimit, over);
    const ParsedList pasted = PasteSplitter::split(QString::fromUtf8(bytes), ListParser::maxTargets);
    QCOMPARE(pasted.entries.size(), entries);
    QCOMPARE(pasted.overLimit, over);
    // A list file is read with the limit.
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("list.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
    // Closed before reading, so that buffered bytes are on disk.
    file.close();
    QString error;
    // No limit is passed here; ListFile::read() applies it by itself. The result object still
    // holds the entries of the first parse, so reading has to replace them, as added ones would
    // double the count.
    QVERIFY(ListFile::read(file.fileName(), &parsed, &error));
    QCOMPARE(parsed.entries.size(), entries);
    QCOMPARE(parsed.overLimit, over);
}

void TestListParser::notText_data()
{
    QTest::addColumn<QByteArray>("bytes");

    // The length is given because the constructor would otherwise stop at the first NUL: 9
    // characters of text, 3 NULs and one more byte make 13.
    QTest::newRow("NUL bytes") << QByteArray("10.0.0.1\n\0\0\0\x01", 13);
    QTest::newRow("PNG header") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    // In UTF-8 the byte E9 opens a sequence of three, and a line end cannot continue it.
    QTest::newRow("Latin-1 text") << QByteArray("10.0.0.1 caf\xE9\n");
    // E8 B7 are two bytes of a three-byte character.
    QTest::newRow("cut-off sequence") << QByteArray("10.0.0.1 \xE8\xB7\n");
    // C0 AF would be a slash in two bytes, which UTF-8 forbids because one byte is enough.
    QTest::newRow("overlong slash") << QByteArray("10.0.0.1 \xC0\xAF\n");
    // FF does not occur in UTF-8. The literal is split so that the 1 is not read as another hex
    // digit.
    QTest::newRow("UTF-16 with its mark") << QByteArray("\xFF\xFE" "1\0.\0", 6);
}

void TestListParser::notText()
{
    QFETCH(QByteArray, bytes);

    ParsedList parsed;
    // Put in beforehand to show that a failed parse empties the result, so a caller cannot go on
    // with entries from an earlier list.
    parsed.entries.append({QStringLiteral("1.1.1.1"), QString(), 1});
    QVERIFY(!ListParser::parse(bytes, &parsed));
    QVERIFY(parsed.entries.isEmpty());
    QVERIFY(parsed.refused.isEmpty());
}

void TestListParser::tenThousandLines()
{
    QByteArray bytes;
    // The number is spread over three octets: 9999 is 39 * 256 + 15, which gives 10.0.39.15.
    for (int i = 0; i < 10000; ++i)
        bytes += QStringLiteral("10.%1.%2.%3 host %4\n")
                     .arg(i / 65536).arg(i / 256 % 256).arg(i % 256).arg(i).toUtf8();
    bytes += "10.0.0.999\n";
    ParsedList parsed;
    // Without a limit argument the parser keeps all 10000 targets.
    QVERIFY(ListParser::parse(bytes, &parsed));
    QCOMPARE(parsed.entries.size(), 10000);
    QCOMPARE(parsed.entries.at(9999).address, QStringLiteral("10.0.39.15"));
    QCOMPARE(parsed.entries.at(9999).name, QStringLiteral("host 9999"));
    QCOMPARE(parsed.entries.at(9999).line, 10000);
    // The last line shows that the line count still holds after ten thousand entries.
    QCOMPARE(described(parsed.refused), QStringList{"10001:10.0.0.999:" + badValue});
}

void TestListParser::formattedTextReadsBack()
{
    // The line numbers start at 2 because fileText() puts one line ahead of the entries, and the
    // comparison below includes them. The entries cover a name with a space, padded zeros and a
    // missing name, each of which must survive writing and reading.
    const QList<ListEntry> entries{
        {QStringLiteral("192.168.1.9"), QString::fromUtf8("三楼 打印机"), 2},
        {QStringLiteral("010.0.0.1"), QString(), 3},
        {QStringLiteral("10.0.0.2"), QStringLiteral("nas"), 4},
    };
    ParsedList parsed;
    QVERIFY(ListParser::parse(ListFormat::fileText(entries), &parsed));
    QCOMPARE(described(parsed.entries), described(entries));
    QVERIFY(parsed.refused.isEmpty());
}

void TestListParser::documentedExampleLoads()
{
    // Looks the file up relative to this source, so the example in the documentation cannot drift
    // away from what the parser reads.
    const QString path = QFINDTESTDATA("../docs/example-targets.txt");
    QVERIFY(!path.isEmpty());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    ParsedList parsed;
    QVERIFY(ListParser::parse(file.readAll(), &parsed));
    QCOMPARE(parsed.entries.size(), 4);
    QCOMPARE(parsed.entries.at(1).name, QStringLiteral("core switch, rack 4"));
    QCOMPARE(parsed.entries.at(2).name, QString::fromUtf8("三楼 打印机"));
    QCOMPARE(parsed.entries.at(3).name, QString());
    QVERIFY(parsed.refused.isEmpty());
}

void TestListParser::paste_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("refused");

    QTest::newRow("spreadsheet column") << "10.0.0.1\r\n10.0.0.2\r\n10.0.0.3\r\n"
                                        << QStringList{"10.0.0.1|@1", "10.0.0.2|@2", "10.0.0.3|@3"}
                                        << QStringList();
    // Empty pieces between separators are not counted, so the last address is item 4 in spite of
    // the doubled commas.
    QTest::newRow("commas and semicolons")
        << "10.0.0.1,10.0.0.2; 10.0.0.3 ,, ;10.0.0.4"
        << QStringList{"10.0.0.1|@1", "10.0.0.2|@2", "10.0.0.3|@3", "10.0.0.4|@4"} << QStringList();
    QTest::newRow("spaces and tabs") << "  10.0.0.1\t10.0.0.2   10.0.0.3  "
                                     << QStringList{"10.0.0.1|@1", "10.0.0.2|@2", "10.0.0.3|@3"}
                                     << QStringList();
    // The full-width comma and semicolon and the Chinese enumeration comma separate items too.
    QTest::newRow("chat message with Chinese commas")
        << QString::fromUtf8("10.0.0.1，10.0.0.2、10.0.0.3；")
        << QStringList{"10.0.0.1|@1", "10.0.0.2|@2", "10.0.0.3|@3"} << QStringList();
    // Refused words take a number as well, which makes the first address item 3.
    QTest::newRow("words among addresses")
        << "please ping 10.0.0.1 and 10.0.0.256"
        << QStringList{"10.0.0.1|@3"}
        << QStringList{"1:please:" + wrongParts, "2:ping:" + wrongParts, "4:and:" + wrongParts,
                       "5:10.0.0.256:" + badValue};
    QTest::newRow("IPv6 among IPv4")
        << "10.0.0.1, fd00:7a::1;fe80::2%zt6near\t10.0.0.2"
        << QStringList{"10.0.0.1|@1", "fd00:7a::1|@2", "fe80::2%zt6near|@3", "10.0.0.2|@4"}
        << QStringList();
    QTest::newRow("nothing but separators") << " ,;\n\t" << QStringList() << QStringList();
    QTest::newRow("empty") << QString() << QStringList() << QStringList();
}

void TestListParser::paste()
{
    QFETCH(QString, text);
    QFETCH(QStringList, entries);
    QFETCH(QStringList, refused);

    const ParsedList parsed = PasteSplitter::split(text);
    QCOMPARE(described(parsed.entries), entries);
    QCOMPARE(described(parsed.refused), refused);
}

void TestListParser::report_data()
{
    QTest::addColumn<int>("count");
    // The enum travels as an int, since a column needs a type known to Qt's meta-type system;
    // report() casts it back.
    QTest::addColumn<int>("unit");
    QTest::addColumn<QString>("text");

    const QString line = QStringLiteral("第 %1 行“x%1”：bad\n");
    QString fifty;
    for (int i = 1; i <= 50; ++i)
        fifty += line.arg(i);
    QTest::newRow("nothing refused") << 0 << int(ListReport::Unit::Line) << QString();
    QTest::newRow("one line")
        << 1 << int(ListReport::Unit::Line) << QString::fromUtf8("1 行未载入：\n第 1 行“x1”：bad");
    QTest::newRow("one pasted item")
        << 1 << int(ListReport::Unit::Item) << QString::fromUtf8("1 项未载入：\n第 1 项“x1”：bad");
    // The text has no line end after its last line, so the final one is cut off.
    QTest::newRow("fifty lines, all listed")
        << 50 << int(ListReport::Unit::Line)
        << QString::fromUtf8("50 行未载入：\n") + fifty.left(fifty.size() - 1);
    // At most fifty refusals are listed and the rest are counted: 53 - 50 = 3. The fifty keep
    // their last line end here because the closing line follows.
    QTest::newRow("fifty-three lines, three counted")
        << 53 << int(ListReport::Unit::Line)
        << QString::fromUtf8("53 行未载入：\n") + fifty + QString::fromUtf8("……另有 3 行未列出。");
    // The echo keeps maxEchoed characters, the x and then y's, and marks the cut with an ellipsis.
    QTest::newRow("a line of a hundred thousand characters, cut")
        << -100000 << int(ListReport::Unit::Line)
        << QString::fromUtf8("1 行未载入：\n第 1 行“x") + QString(ListReport::maxEchoed - 1, QLatin1Char('y'))
               + QString::fromUtf8("…”：bad");
}

void TestListParser::report()
{
    QFETCH(int, count);
    QFETCH(int, unit);
    QFETCH(QString, text);

    QList<RefusedEntry> refused;
    // Does nothing for a count of zero or below, so the negative case gets its one long line
    // alone.
    for (int i = 1; i <= count; ++i)
        refused.append({i, QStringLiteral("x%1").arg(i), QStringLiteral("bad")});
    // A negative count: one line of that many characters.
    if (count < 0)
        refused.append({1, QLatin1Char('x') + QString(-count - 1, QLatin1Char('y')), QStringLiteral("bad")});
    QCOMPARE(ListReport::refusedText(refused, ListReport::Unit(unit)), text);
}

// A name is storable if a list file can hold it on its line and give it back unchanged.
void TestListParser::storableName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("storable");

    QTest::newRow("plain") << "core switch" << true;
    QTest::newRow("Chinese") << QString::fromUtf8("三楼打印机") << true;
    // Read back, the mark would start a comment and leave just "printer".
    QTest::newRow("comment mark") << "printer #2" << false;
    // The rest of the name would become a line of its own and be read as an address.
    QTest::newRow("line break") << "two\nlines" << false;
    QTest::newRow("tab") << "a\tb" << false;
}

void TestListParser::storableName()
{
    QFETCH(QString, name);
    QFETCH(bool, storable);
    QCOMPARE(ListParser::isStorableName(name), storable);
}

void TestListParser::ranges_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("entries"); // "address|name@line", as in parse()
    QTest::addColumn<QStringList>("refused");

    const QStringList none;
    // The subnet covers .96 to .99, and its first and last address are left out. Each address
    // takes the name and line number of the line it came from.
    QTest::newRow("a /30 without network and broadcast")
        << "192.168.1.96/30 cams" << QStringList{"192.168.1.97|cams@1", "192.168.1.98|cams@1"} << none;
    QTest::newRow("a /31 is both its addresses")
        << "10.0.0.4/31" << QStringList{"10.0.0.4|@1", "10.0.0.5|@1"} << none;
    QTest::newRow("a /32 is its one address") << "10.0.0.9/32" << QStringList{"10.0.0.9|@1"} << none;
    // 77 lies in the block of four from 76 to 79, whose hosts are 77 and 78.
    QTest::newRow("host bits set: the subnet around it")
        << "10.0.0.77/30" << QStringList{"10.0.0.77|@1", "10.0.0.78|@1"} << none;
    // A bare number after the dash replaces the last octet of the start address.
    QTest::newRow("a range in the last octet")
        << "192.168.1.100-102" << QStringList{"192.168.1.100|@1", "192.168.1.101|@1", "192.168.1.102|@1"}
        << none;
    // A range is taken literally: .255 and .0 stay in, while a subnet drops its ends.
    QTest::newRow("a range across a /24")
        << "192.168.1.254-192.168.2.1"
        << QStringList{"192.168.1.254|@1", "192.168.1.255|@1", "192.168.2.0|@1", "192.168.2.1|@1"} << none;
    QTest::newRow("a range of one") << "10.0.0.5-5" << QStringList{"10.0.0.5|@1"} << none;
    QTest::newRow("in order with single addresses, each address once")
        << "10.0.0.2\n10.0.0.0/30\n10.0.0.3-4"
        << QStringList{"10.0.0.2|@1", "10.0.0.1|@2", "10.0.0.2|@2", "10.0.0.3|@3", "10.0.0.4|@3"} << none;
    QTest::newRow("a range that runs backwards")
        << "10.0.0.9-10.0.0.1" << none
        << QStringList{QString::fromUtf8("1:10.0.0.9-10.0.0.1:范围的结束地址在起始地址之前")};
    QTest::newRow("a prefix past 32")
        << "10.0.0.0/33" << none << QStringList{QString::fromUtf8("1:10.0.0.0/33:网段的前缀长度不是 0 到 32 的整数")};
    QTest::newRow("a bad subnet address")
        << "10.0.0.300/24" << none << QStringList{QString::fromUtf8("1:10.0.0.300/24:网段的地址不是有效的 IPv4 地址")};
    QTest::newRow("an end octet past 255")
        << "10.0.0.1-256" << none << QStringList{QString::fromUtf8("1:10.0.0.1-256:范围的结束值不是 0 到 255 的整数")};
    // A dash alone does not make a range. This gets the ordinary reason for a text that is no
    // address.
    QTest::newRow("a name with a dash is no range")
        << "printer-2f" << none << QStringList{"1:printer-2f:" + wrongParts};
}

// The paste check in the last step leaves out texts with a space or line break, because a paste
// would cut them into several items with other numbers.
void TestListParser::ranges()
{
    QFETCH(QString, text);
    QFETCH(QStringList, entries);
    QFETCH(QStringList, refused);

    ParsedList parsed;
    QVERIFY(ListParser::parse(text.toUtf8(), &parsed));
    QCOMPARE(described(parsed.entries), entries);
    QCOMPARE(described(parsed.refused), refused);
    // The flag tells that a range or subnet was spelled out. In this table each row with entries
    // has one, even where it gives a single address, and each row without entries was refused.
    QCOMPARE(parsed.expanded, !entries.isEmpty());
    // Pasted, each item is one line.
    if (!text.contains(QLatin1Char(' ')) && !text.contains(QLatin1Char('\n')))
        QCOMPARE(described(PasteSplitter::split(text, ListParser::maxTargets).entries), entries);
}

void TestListParser::rangeOverLimit_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("entries");
    QTest::addColumn<bool>("over");

    // 4096 addresses less the two ends are 4094, which is within the limit.
    QTest::newRow("a /20 fits") << QByteArray("10.0.0.0/20") << 4094 << false;
    // 8192 - 2 = 8190 targets could never fit, so the subnet gives no entries at all instead of
    // its first few.
    QTest::newRow("a /19 does not") << QByteArray("10.0.0.0/19") << 0 << true;
    QTest::newRow("a /8 is not spelled out") << QByteArray("10.0.0.0/8") << 0 << true;
    // The range has 4096 addresses and would fit into an empty list. After the three single ones
    // there is room for 4093, so it is taken up to that point and the flag is set.
    QTest::newRow("a range past the room left")
        << QByteArray("10.1.0.1\n10.1.0.2\n10.1.0.3\n10.0.0.0-10.0.15.255") << 4096 << true;
}

void TestListParser::rangeOverLimit()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, entries);
    QFETCH(bool, over);

    ParsedList parsed;
    QVERIFY(ListParser::parse(bytes, &parsed, ListParser::maxTargets));
    QCOMPARE(parsed.entries.size(), entries);
    QCOMPARE(parsed.overLimit, over);
}

void TestListParser::namesAndIpv6_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("entries"); // read for the program without a window
    QTest::addColumn<int>("refused");         // lines refused there

    // The v6: prefix stays part of the target's text.
    QTest::newRow("names") << "nas.lan NAS\nprinter-2f\nv6:nas.lan\n"
                           << QStringList{"nas.lan|NAS@1", "printer-2f|@2", "v6:nas.lan|@3"} << 0;
    QTest::newRow("IPv6 literals, a zone among them")
        << "2001:db8::7\nfd00::1 ula\nfe80::1%eth0\n::1\n"
        << QStringList{"2001:db8::7|@1", "fd00::1|ula@2", "fe80::1%eth0|@3", "::1|@4"} << 0;
    // Host names are compared without regard to case and IPv6 literals by value. As with IPv4, the
    // first spelling stands for the later ones.
    QTest::newRow("spellings of one target are one")
        << "NAS.lan\nnas.lan\n2001:DB8::7\n2001:db8:0::7\n"
        << QStringList{"NAS.lan|@1", "NAS.lan|@2", "2001:DB8::7|@3", "2001:DB8::7|@4"} << 0;
    // Allowing names must not let typing errors through: number-like texts, a leading dash, an
    // underscore, a g among hex digits and a prefix with nothing behind it are all refused.
    QTest::newRow("mistyped addresses are no names")
        << "10.0.0.256\n1.2.3\n-bad.lan\nbad_name\n2001:db8::g\nv6:\n" << QStringList() << 6;
    QTest::newRow("with addresses and ranges")
        << "10.0.0.1\nnas.lan\n10.0.0.2-3\n" << QStringList{"10.0.0.1|@1", "nas.lan|@2", "10.0.0.2|@3", "10.0.0.3|@3"}
        << 0;
}

// The window's table takes IPv4 addresses only: there the names and IPv6
// addresses are refused lines, as before.
void TestListParser::namesAndIpv6()
{
    QFETCH(QString, text);
    QFETCH(QStringList, entries);
    QFETCH(int, refused);

    ParsedList parsed;
    // Targets::Any is what lets host names through; the limit has to be named to reach that last
    // parameter.
    QVERIFY(ListParser::parse(text.toUtf8(), &parsed, ListParser::noLimit, ListParser::Targets::Any));
    QCOMPARE(described(parsed.entries), entries);
    QCOMPARE(parsed.refused.size(), refused);
    // The same text again with the default kinds of target. What is still accepted must be an
    // address that refusal() has nothing against.
    QVERIFY(ListParser::parse(text.toUtf8(), &parsed));
    for (const ListEntry &entry : qAsConst(parsed.entries))
        QVERIFY2(ListParser::refusal(entry.address).isEmpty(), qPrintable(entry.address));
}

// No application object is created, so parsing, pasting and file reading have to work without one.
QTEST_APPLESS_MAIN(TestListParser)
#include "tst_listparser.moc"
