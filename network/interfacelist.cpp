// SPDX-License-Identifier: MIT
#include "network/interfacelist.h"

#include <QComboBox>
#include <QVariant>

// Reads the interface from the item's user data; an index outside the list gives an invalid one.
QNetworkInterface InterfaceList::at(const QComboBox *list, int index)
{
    const QVariant data = list->itemData(index, Qt::UserRole);
    return data.canConvert<QNetworkInterface>() ? data.value<QNetworkInterface>() : QNetworkInterface();
}
