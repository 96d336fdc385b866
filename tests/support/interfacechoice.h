// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_INTERFACECHOICE_H
#define ZENTIRO_INTERFACECHOICE_H

#include <QString>

class MainWindow;

// Picks an interface and one of its addresses in the window's two lists.
namespace InterfaceChoice {

// The interface "lo" stands for the loopback interface, whatever its name.
// False if the interface or its address is not listed.
bool choose(MainWindow &window, const QString &interfaceName, const QString &address);

// The interface holding 127.1.2.3, and that address: its /24 is the only
// subnet that tests and benchmarks probe. The namespaces of the test scripts
// add it to their loopback, whatever the system (or Wine) calls that.
bool chooseTestSubnet(MainWindow &window);

} // namespace InterfaceChoice

#endif // ZENTIRO_INTERFACECHOICE_H
