// SPDX-License-Identifier: MIT
#include "support/interfacechoice.h"

#include "support/mainwindowtestaccess.h"

#include <QComboBox>
#include <QNetworkInterface>

#include <functional>

namespace {

// Chooses the first listed interface that matches, then the address among
// its items.
bool chooseWhere(MainWindow &window, const std::function<bool(const QNetworkInterface &)> &matches,
                 const QString &address)
{
    MainWindowForm *form = MainWindowTestAccess::form(window);
    QComboBox *interfaces = form->interfaceComboBox;
    int index = -1;
    for (int i = 0; i < interfaces->count() && index < 0; ++i) {
        // An item without an interface gives a default one, with no name, flags or addresses.
        if (matches(interfaces->itemData(i).value<QNetworkInterface>()))
            index = i;
    }
    if (index < 0)
        return false;
    // Comes before the address search, because the address box is expected to list the items of
    // the chosen interface.
    interfaces->setCurrentIndex(index);

    const int addressIndex = form->ipAddressComboBox->findText(address);
    // The interface stays selected even though the choice as a whole fails.
    if (addressIndex < 0)
        return false;
    form->ipAddressComboBox->setCurrentIndex(addressIndex);
    return true;
}

} // namespace

namespace InterfaceChoice {

bool choose(MainWindow &window, const QString &interfaceName, const QString &address)
{
    // `lo` stands for the loopback whatever the system calls it, so it is matched by flag; other
    // names must be equal.
    const bool loopback = interfaceName == QLatin1String("lo");
    return chooseWhere(
        window,
        [&](const QNetworkInterface &networkInterface) {
            return loopback ? networkInterface.flags().testFlag(QNetworkInterface::IsLoopBack)
                            : networkInterface.name() == interfaceName;
        },
        address);
}

bool chooseTestSubnet(MainWindow &window)
{
    // Found by address, not by name, so the test subnet may sit on any listed interface. The same
    // address is then chosen in the address box.
    const QString testAddress = QStringLiteral("127.1.2.3");
    return chooseWhere(
        window,
        [&](const QNetworkInterface &networkInterface) {
            for (const QNetworkAddressEntry &entry : networkInterface.addressEntries()) {
                // Compares the text form, so only this exact address counts, not another one in
                // the same subnet.
                if (entry.ip().toString() == testAddress)
                    return true;
            }
            return false;
        },
        testAddress);
}

} // namespace InterfaceChoice
