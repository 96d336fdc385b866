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

// The loopback with 127.1.2.3, whose /24 is the only subnet that tests and
// benchmarks probe (it exists in the namespace of netns-run.sh).
bool chooseTestSubnet(MainWindow &window);

} // namespace InterfaceChoice

#endif // ZENTIRO_INTERFACECHOICE_H
