// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_INTERFACELIST_H
#define ZENTIRO_INTERFACELIST_H

#include <QNetworkInterface>

class QComboBox;

namespace InterfaceList {

// The interface an item of the interface list carries, or an invalid one
// without address entries where the item carries none.
QNetworkInterface at(const QComboBox *list, int index);

} // namespace InterfaceList

#endif // ZENTIRO_INTERFACELIST_H
