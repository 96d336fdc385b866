// SPDX-License-Identifier: MIT
// Interface and address lists against the real interfaces of a private
// network namespace (see support/netns-run.sh for what it holds).
#include "app/mainwindow.h"
#include "support/mainwindowtestaccess.h"
#include "support/messagecapture.h"
#include "support/netns.h"
#include "support/windowfixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QtTest>

#include <memory>

// Drives the window's two combo boxes, interfaces and addresses, and checks what they list and
// what lands in the four octet boxes. Choosing an interface refills the address list, and the
// address that becomes current fills the octet boxes, or empties them if it is not IPv4. Each test
// starts from a new window, which init() opens without showing it, so none depends on the choices
// of another. The expected names and addresses are those of the test's network namespace and have
// to change with it.
class TestInterfaceSelection : public WindowFixture
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void listsInterfacesThatAreUp();
    void itemsCarryTheirInterface();
    void startsOnFirstInterfaceAndAddress();
    void addressesOfInterface_data();
    void addressesOfInterface();
    void choosingAnAddress_data();
    void choosingAnAddress();
    void switchingInterfacesEmptiesThenRefills();
    void choiceOverwritesTypedText();
    void writesNoDebugLines();

private:
    QStringList addressItems() const;
    QStringList octets() const;
    int interfaceRow(const QString &name) const;

    std::unique_ptr<MessageCapture> capture;
};

// Qt Test calls this before every test function and every data row. The capture exists before the
// window opens and, in cleanup(), outlasts it, so it spans the window's whole life.
void TestInterfaceSelection::init()
{
    ZENTIRO_REQUIRE_NETNS();
    capture = std::make_unique<MessageCapture>();
    openWindow(Shown::No);
}

void TestInterfaceSelection::cleanup()
{
    closeWindow();
    capture.reset();
}

QStringList TestInterfaceSelection::addressItems() const
{
    QStringList items;
    for (int i = 0; i < form->ipAddressComboBox->count(); ++i)
        items.append(form->ipAddressComboBox->itemText(i));
    return items;
}

QStringList TestInterfaceSelection::octets() const
{
    return {form->targetIPPart1->text(), form->targetIPPart2->text(), form->targetIPPart3->text(),
            form->targetIPPart4->text()};
}

// Gives -1 for a name that is not listed, and setting that as the current index would deselect the
// interface instead of failing.
int TestInterfaceSelection::interfaceRow(const QString &name) const
{
    return form->interfaceComboBox->findText(name);
}

void TestInterfaceSelection::listsInterfacesThatAreUp()
{
    QStringList expected;
    // Built in the order Qt reports the interfaces, and compared before any sorting, so the combo
    // box has to keep that order too.
    for (const QNetworkInterface &networkInterface : QNetworkInterface::allInterfaces()) {
        if (networkInterface.flags() & QNetworkInterface::IsUp)
            expected.append(networkInterface.humanReadableName());
    }
    QStringList listed;
    for (int i = 0; i < form->interfaceComboBox->count(); ++i)
        listed.append(form->interfaceComboBox->itemText(i));

    QCOMPARE(listed, expected);
    // Loopback and a link without any address are listed; links that are down
    // are not, although the window knows them.
    listed.sort();
    // Sorted, the list can be compared with fixed names whatever order the interfaces come in.
    // This also guards against the loop above and the window being wrong in the same way.
    QCOMPARE(listed, (QStringList{"lo", "ztll", "ztmix", "ztnone", "ztv6"}));
    QStringList known;
    for (const QNetworkInterface &networkInterface : MainWindowTestAccess::interfaces(*window))
        known.append(networkInterface.name());
    QVERIFY(known.contains("ztdown"));
    QVERIFY(known.contains("ztdownp"));
    // The window's own list is not filtered; only the combo box leaves out links that are down.
    QCOMPARE(known.size(), QNetworkInterface::allInterfaces().size());
}

void TestInterfaceSelection::itemsCarryTheirInterface()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    // Looking a type up by its name works only once it has been registered, which merely storing a
    // value in a QVariant need not do under that name.
    QVERIFY(QMetaType::fromName("QNetworkInterface").isValid());
#else
    QVERIFY(QMetaType::type("QNetworkInterface") != QMetaType::UnknownType);
#endif
    for (int i = 0; i < form->interfaceComboBox->count(); ++i) {
        const QVariant data = form->interfaceComboBox->itemData(i, Qt::UserRole);
        QVERIFY(data.canConvert<QNetworkInterface>());
        QCOMPARE(data.value<QNetworkInterface>().humanReadableName(), form->interfaceComboBox->itemText(i));
        // canConvert() would also accept another type that converts; the type name shows that the
        // item holds the interface itself.
        QCOMPARE(QString::fromLatin1(data.typeName()), QStringLiteral("QNetworkInterface"));
    }
}

void TestInterfaceSelection::startsOnFirstInterfaceAndAddress()
{
    QCOMPARE(form->interfaceComboBox->currentIndex(), 0);
    QCOMPARE(form->interfaceComboBox->currentText(), QStringLiteral("lo"));
    QCOMPARE(form->ipAddressComboBox->currentIndex(), 0);
    QCOMPARE(form->ipAddressComboBox->currentText(), QStringLiteral("127.0.0.1"));
    QCOMPARE(octets(), (QStringList{"127", "0", "0", "1"}));
}

void TestInterfaceSelection::addressesOfInterface_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<QStringList>("boxes");

    const QStringList empty{"", "", "", ""};
    QTest::newRow("loopback: IPv4 then IPv6")
        << "lo" << QStringList{"127.0.0.1", "127.1.2.3", "::1"} << QStringList{"127", "0", "0", "1"};
    QTest::newRow("link-local left out beside another IPv4 address")
        << "ztmix" << QStringList{"192.0.2.5", "2001:db8::5"} << QStringList{"192", "0", "2", "5"};
    QTest::newRow("link-local listed when it is the only IPv4 address")
        << "ztll" << QStringList{"169.254.8.1", "2001:db8:1::1"} << QStringList{"169", "254", "8", "1"};
    QTest::newRow("IPv6 only: boxes empty") << "ztv6" << QStringList{"2001:db8:2::1"} << empty;
    // The placeholder is an ordinary item of the list, so index 0 is current here as well, but its
    // text must not reach the octet boxes.
    QTest::newRow("no address: placeholder, boxes empty")
        << "ztnone" << QStringList{"No valid IP addresses found"} << empty;
}

void TestInterfaceSelection::addressesOfInterface()
{
    QFETCH(QString, name);
    QFETCH(QStringList, addresses);
    QFETCH(QStringList, boxes);

    // Start elsewhere so that every row really changes the interface.
    form->interfaceComboBox->setCurrentIndex(interfaceRow(name) == 1 ? 2 : 1);
    // Stale text that has to go: in the rows that expect empty boxes it proves that they were
    // cleared and not merely left alone.
    form->targetIPPart1->setText("x");
    form->interfaceComboBox->setCurrentIndex(interfaceRow(name));
    QCOMPARE(form->interfaceComboBox->currentText(), name);
    QCOMPARE(addressItems(), addresses);
    QCOMPARE(form->ipAddressComboBox->currentIndex(), 0);
    QCOMPARE(octets(), boxes);
}

void TestInterfaceSelection::choosingAnAddress_data()
{
    QTest::addColumn<QString>("interfaceName");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QStringList>("boxes");
    QTest::newRow("second IPv4 address") << "lo" << "127.1.2.3" << QStringList{"127", "1", "2", "3"};
    QTest::newRow("IPv6 clears the boxes") << "lo" << "::1" << QStringList{"", "", "", ""};
    QTest::newRow("back to IPv4") << "ztmix" << "192.0.2.5" << QStringList{"192", "0", "2", "5"};
}

void TestInterfaceSelection::choosingAnAddress()
{
    QFETCH(QString, interfaceName);
    QFETCH(QString, address);
    QFETCH(QStringList, boxes);

    form->interfaceComboBox->setCurrentIndex(interfaceRow(interfaceName));
    // Move away first, then choose, the way a user picks from the list.
    const int target = form->ipAddressComboBox->findText(address);
    // findText() gives -1 for an address that is not listed; the steps below would then only
    // deselect.
    QVERIFY(target >= 0);
    form->ipAddressComboBox->setCurrentIndex(target == 0 ? 1 : 0);
    form->ipAddressComboBox->setCurrentIndex(target);
    QCOMPARE(octets(), boxes);
}

void TestInterfaceSelection::switchingInterfacesEmptiesThenRefills()
{
    QSignalSpy indexes(form->ipAddressComboBox, QOverload<int>::of(&QComboBox::currentIndexChanged));
    QStringList boxesSeen;
    // Connected after the window's own slot. Qt calls slots in the order they were connected, so
    // this one sees the boxes as the window left them.
    connect(form->ipAddressComboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this, &boxesSeen](int) { boxesSeen.append(octets().join('|')); });

    form->interfaceComboBox->setCurrentIndex(interfaceRow("ztmix"));
    // Clearing the list reports -1, and the first item added to the empty list becomes current and
    // reports 0. Further items do not move the index, so ztmix's second address adds no signal.
    QCOMPARE(indexes.size(), 2);
    QCOMPARE(indexes.at(0).at(0).toInt(), -1);
    QCOMPARE(indexes.at(1).at(0).toInt(), 0);
    // The window's own slot ran first on each signal: cleared, then refilled.
    QCOMPARE(boxesSeen, (QStringList{"|||", "192|0|2|5"}));
}

void TestInterfaceSelection::choiceOverwritesTypedText()
{
    form->targetIPPart4->setText("200");
    // Index 1 on lo, the interface the window starts on, is 127.1.2.3.
    form->ipAddressComboBox->setCurrentIndex(1);
    QCOMPARE(octets(), (QStringList{"127", "1", "2", "3"}));
    form->targetIPPart4->setText("200");
    form->interfaceComboBox->setCurrentIndex(interfaceRow("ztnone"));
    QCOMPARE(octets(), (QStringList{"", "", "", ""}));
}

// Goes through every listed interface, so the link without an address and its placeholder are
// covered too.
void TestInterfaceSelection::writesNoDebugLines()
{
    for (int i = 0; i < form->interfaceComboBox->count(); ++i)
        form->interfaceComboBox->setCurrentIndex(i);
    QCOMPARE(capture->lines(), QStringList());
}

QTEST_MAIN(TestInterfaceSelection)
#include "tst_interfaceselection.moc"
