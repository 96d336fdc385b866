// SPDX-License-Identifier: MIT
#include "app/mainwindow.h"
#include "support/interfacechoice.h"
#include "support/mainwindowtestaccess.h"
#include "support/messagecapture.h"
#include "support/netns.h"
#include "support/targetrows.h"
#include "support/windowfixture.h"
#include "targets/targettable.h"

#include <QtTest>

class TestAddTargets : public WindowFixture
{
    Q_OBJECT

private slots:
    void addOne_data();
    void addOne();
    void addListed_data();
    void addListed();

    void addAll();
    void addAllKeepsOtherRows();
    void addAllRejected_data();
    void addAllRejected();

private:
    void clickAddAll();
    int viewportButtons();
};

void TestAddTargets::clickAddAll()
{
    QTest::mouseClick(MainWindowTestAccess::form(*window)->addAllTargetButton, Qt::LeftButton);
}

// Row buttons standing in the table, counting replaced ones not yet deleted.
int TestAddTargets::viewportButtons()
{
    return TargetRows::table(*window)->viewport()->findChildren<QPushButton *>().size();
}

void TestAddTargets::addOne_data()
{
    QTest::addColumn<QStringList>("octets");
    QTest::addColumn<QString>("added");
    QTest::addColumn<QString>("line");

    QTest::newRow("valid") << QStringList{"192", "168", "1", "20"} << "192.168.1.20" << "";
    QTest::newRow("leading zeros kept as typed")
        << QStringList{"010", "0", "0", "01"} << "010.0.0.01" << "";
    QTest::newRow("bounds") << QStringList{"0", "255", "0", "255"} << "0.255.0.255" << "";
    QTest::newRow("spaces around a value kept")
        << QStringList{"10", " 1", "2 ", "3"} << "10. 1.2 .3" << "";
    QTest::newRow("empty box")
        << QStringList{"192", "168", "", "20"} << "" << "Invalid IP values: \"192.168..20\"";
    QTest::newRow("letters")
        << QStringList{"192", "abc", "1", "20"} << "" << "Invalid IP values: \"192.abc.1.20\"";
    QTest::newRow("256")
        << QStringList{"256", "168", "1", "20"} << "" << "Invalid IP values: \"256.168.1.20\"";
    QTest::newRow("-1")
        << QStringList{"192", "168", "1", "-1"} << "" << "Invalid IP values: \"192.168.1.-1\"";
    QTest::newRow("space inside")
        << QStringList{"192", "1 68", "1", "20"} << "" << "Invalid IP values: \"192.1 68.1.20\"";
    QTest::newRow("box holding 1.2")
        << QStringList{"192", "168", "1.2", "20"} << "" << "Invalid IP format: \"192.168.1.2.20\"";
}

void TestAddTargets::addOne()
{
    QFETCH(QStringList, octets);
    QFETCH(QString, added);
    QFETCH(QString, line);

    TargetRows::add(*window, QStringLiteral("10.0.0.1"));
    QStringList expected = TargetRows::rows(*window);
    if (!added.isEmpty())
        expected.append(added + QStringLiteral("|N/A"));

    MessageCapture capture;
    TargetRows::typeOctets(*window, octets);
    QTest::mouseClick(MainWindowTestAccess::form(*window)->addTargetButton, Qt::LeftButton);

    QCOMPARE(TargetRows::rows(*window), expected);
    QCOMPARE(capture.lines(), line.isEmpty() ? QStringList() : QStringList{line});
    QCOMPARE(viewportButtons(), 4 * expected.size() + (added.isEmpty() ? 0 : 4));
    for (int row = 0; row < expected.size(); ++row)
        QVERIFY(TargetRows::button(*window, row, TargetTable::Delete));
}

void TestAddTargets::addListed_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QStringList>("rows");

    QTest::newRow("already in row 0")
        << "10.0.0.1" << QStringList{"10.0.0.1|N/A", "10.0.0.2|12 ms", "10.0.0.3|N/A"};
    QTest::newRow("lower row moves to the top with its latency")
        << "10.0.0.2" << QStringList{"10.0.0.2|12 ms", "10.0.0.1|N/A", "10.0.0.3|N/A"};
    QTest::newRow("last row moves to the top")
        << "10.0.0.3" << QStringList{"10.0.0.3|N/A", "10.0.0.1|N/A", "10.0.0.2|12 ms"};
    QTest::newRow("leading zero is another target")
        << "10.0.0.02" << QStringList{"10.0.0.1|N/A", "10.0.0.2|12 ms", "10.0.0.3|N/A",
                                      "10.0.0.02|N/A"};
}

void TestAddTargets::addListed()
{
    QFETCH(QString, address);
    QFETCH(QStringList, rows);

    for (const char *listed : {"10.0.0.1", "10.0.0.2", "10.0.0.3"})
        TargetRows::add(*window, QString::fromLatin1(listed));
    MainWindowTestAccess::pingResult(*window, QStringLiteral("10.0.0.2"), 12);
    TargetRows::settle();
    QPushButton *const firstButton = TargetRows::button(*window, 0, TargetTable::MoveUp);

    MessageCapture capture;
    TargetRows::add(*window, address);

    QCOMPARE(TargetRows::rows(*window), rows);
    QVERIFY(capture.lines().isEmpty());
    // Buttons are rebuilt only when a row moved or was appended.
    const bool unchanged = address == QLatin1String("10.0.0.1");
    QCOMPARE(TargetRows::button(*window, 0, TargetTable::MoveUp) == firstButton, unchanged);
}

void TestAddTargets::addAll()
{
    ZENTIRO_REQUIRE_NETNS();
    QStringList ascending;
    QStringList notAvailable;
    for (int host = 1; host <= 255; ++host) {
        ascending.append(QStringLiteral("127.1.2.%1").arg(host));
        notAvailable.append(QStringLiteral("N/A"));
    }

    MessageCapture capture;
    QVERIFY(TargetRows::addTestSubnet(*window));

    QCOMPARE(TargetRows::column(*window, TargetTable::Address), ascending);
    QCOMPARE(TargetRows::column(*window, TargetTable::Latency), notAvailable);
    // Built once, at the end: no replaced buttons wait for deletion.
    QCOMPARE(viewportButtons(), 4 * 255);
    QVERIFY(capture.lines().isEmpty());

    TargetRows::settle();
    MainWindowTestAccess::pingResult(*window, QStringLiteral("127.1.2.7"), 12);
    capture.clear();
    clickAddAll();

    QStringList descending = ascending;
    std::reverse(descending.begin(), descending.end());
    QCOMPARE(TargetRows::column(*window, TargetTable::Address), descending);
    QCOMPARE(TargetRows::latencyOf(*window, QStringLiteral("127.1.2.7")), QStringLiteral("12 ms"));
    QCOMPARE(viewportButtons(), 2 * 4 * 255);
    QVERIFY(capture.lines().isEmpty());
    TargetRows::settle();
    QCOMPARE(viewportButtons(), 4 * 255);
    QCOMPARE(TargetRows::button(*window, 254, TargetTable::Delete)->text(), QStringLiteral("删除"));
}

// Listed addresses of the range rise to the top in descending order; other
// rows keep their order below them; new addresses follow in ascending order.
void TestAddTargets::addAllKeepsOtherRows()
{
    ZENTIRO_REQUIRE_NETNS();
    for (const char *listed : {"127.1.2.4", "10.0.0.1", "127.1.2.9", "10.0.0.2"})
        TargetRows::add(*window, QString::fromLatin1(listed));
    MainWindowTestAccess::pingResult(*window, QStringLiteral("127.1.2.9"), 3);
    QVERIFY(InterfaceChoice::chooseTestSubnet(*window));

    clickAddAll();

    QStringList expected{"127.1.2.9|3 ms", "127.1.2.4|N/A", "10.0.0.1|N/A", "10.0.0.2|N/A"};
    for (int host = 1; host <= 255; ++host) {
        if (host != 4 && host != 9)
            expected.append(QStringLiteral("127.1.2.%1|N/A").arg(host));
    }
    QCOMPARE(TargetRows::rows(*window), expected);
}

void TestAddTargets::addAllRejected_data()
{
    QTest::addColumn<QString>("interfaceName");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("line");

    QTest::newRow("netmask /16") << "ztll" << "169.254.8.1"
                                 << "Only 255.255.255.0 subnet mask is supported for now";
    QTest::newRow("netmask /8") << "lo" << "127.0.0.1"
                                << "Only 255.255.255.0 subnet mask is supported for now";
    QTest::newRow("IPv6 address") << "ztv6" << "2001:db8:2::1"
                                  << "Invalid IP format: \"2001:db8:2::1\"";
    QTest::newRow("placeholder") << "ztnone" << "No valid IP addresses found"
                                 << "Invalid IP format: \"No valid IP addresses found\"";
    QTest::newRow("address the interface lacks")
        << "ztmix" << "192.0.2.99" << "No subnet mask found for IP: \"192.0.2.99\"";
    QTest::newRow("no interface listed") << "" << "" << "";
}

void TestAddTargets::addAllRejected()
{
    QFETCH(QString, interfaceName);
    QFETCH(QString, address);
    QFETCH(QString, line);

    ZENTIRO_REQUIRE_NETNS();
    MainWindowForm *form = MainWindowTestAccess::form(*window);
    if (interfaceName.isEmpty()) {
        form->interfaceComboBox->clear();
    } else if (address == QLatin1String("192.0.2.99")) {
        // Not one of the interface's addresses, as if typed in.
        QVERIFY(InterfaceChoice::choose(*window, interfaceName, QStringLiteral("192.0.2.5")));
        form->ipAddressComboBox->addItem(address);
        form->ipAddressComboBox->setCurrentIndex(form->ipAddressComboBox->count() - 1);
    } else {
        QVERIFY2(InterfaceChoice::choose(*window, interfaceName, address),
                 qPrintable(interfaceName + QLatin1Char(' ') + address));
    }
    QCOMPARE(form->ipAddressComboBox->currentText(), address);
    TargetRows::add(*window, QStringLiteral("127.1.2.5"));
    TargetRows::settle();

    MessageCapture capture;
    clickAddAll();

    QCOMPARE(TargetRows::rows(*window), QStringList{QStringLiteral("127.1.2.5|N/A")});
    QCOMPARE(capture.lines(), line.isEmpty() ? QStringList() : QStringList{line});
    QCOMPARE(viewportButtons(), 4);
}

QTEST_MAIN(TestAddTargets)
#include "tst_addtargets.moc"
