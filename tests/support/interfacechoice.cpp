// SPDX-License-Identifier: MIT
#include "support/interfacechoice.h"

#include "support/mainwindowtestaccess.h"

#include <QComboBox>
#include <QNetworkInterface>

namespace InterfaceChoice {

bool choose(MainWindow &window, const QString &interfaceName, const QString &address)
{
    MainWindowForm *form = MainWindowTestAccess::form(window);
    QComboBox *interfaces = form->interfaceComboBox;
    const bool loopback = interfaceName == QLatin1String("lo");
    int index = -1;
    for (int i = 0; i < interfaces->count() && index < 0; ++i) {
        const auto networkInterface = interfaces->itemData(i).value<QNetworkInterface>();
        if (loopback ? networkInterface.flags().testFlag(QNetworkInterface::IsLoopBack)
                     : networkInterface.name() == interfaceName)
            index = i;
    }
    if (index < 0)
        return false;
    interfaces->setCurrentIndex(index);

    const int addressIndex = form->ipAddressComboBox->findText(address);
    if (addressIndex < 0)
        return false;
    form->ipAddressComboBox->setCurrentIndex(addressIndex);
    return true;
}

bool chooseTestSubnet(MainWindow &window)
{
    return choose(window, QStringLiteral("lo"), QStringLiteral("127.1.2.3"));
}

} // namespace InterfaceChoice
