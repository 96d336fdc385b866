// SPDX-License-Identifier: MIT
// Interface and local address selection of the main window.
#include "app/mainwindow.h"
#include "network/interfacelist.h"

#include "ui_mainwindow.h"

#include <QHostAddress>
#include <QNetworkAddressEntry>

// Fills the interface box, lists the chosen interface's addresses and copies a chosen IPv4 address
// into the four target fields. The addresses come from the copy stored in each item, so they are
// as old as the last load.
void MainWindow::loadNetworkInterfaces()
{
    // Interface items carry a copy of their QNetworkInterface as item data.
    qRegisterMetaType<QNetworkInterface>("QNetworkInterface");

    interfaces = QNetworkInterface::allInterfaces();
    ui->interfaceComboBox->clear();
    for (const QNetworkInterface &networkInterface : qAsConst(interfaces)) {
        // Interfaces that are down are skipped, so an index in the box is no index into
        // interfaces.
        if (networkInterface.flags().testFlag(QNetworkInterface::IsUp))
            ui->interfaceComboBox->addItem(networkInterface.humanReadableName(),
                                           QVariant::fromValue(networkInterface));
    }
}

void MainWindow::onInterfaceChanged(int index)
{
    // The index is -1 when nothing is selected, as after the box is cleared.
    if (index < 0) {
        ui->ipAddressComboBox->clear();
        return;
    }

    const QList<QNetworkAddressEntry> entries =
        InterfaceList::at(ui->interfaceComboBox, index).addressEntries();

    QComboBox *addresses = ui->ipAddressComboBox;
    addresses->clear();

    bool listedIpv4 = false;
    for (const QNetworkAddressEntry &entry : entries) {
        if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol)
            continue;
        const QString text = entry.ip().toString();
        // Link-local IPv4 addresses are held back here, and the next loop adds them if nothing
        // else was found.
        if (!text.startsWith(QLatin1String("169.254."))) {
            addresses->addItem(text);
            listedIpv4 = true;
        }
    }
    // Link-local addresses only when the interface has no other IPv4 address.
    if (!listedIpv4) {
        for (const QNetworkAddressEntry &entry : entries) {
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
                addresses->addItem(entry.ip().toString());
        }
    }
    for (const QNetworkAddressEntry &entry : entries) {
        if (entry.ip().protocol() == QAbstractSocket::IPv6Protocol)
            addresses->addItem(entry.ip().toString());
    }

    // This text has no dots, so choosing it empties the target fields.
    if (addresses->count() == 0)
        addresses->addItem(QStringLiteral("No valid IP addresses found"));
}

void MainWindow::onIpAddressChanged(int index)
{
    QLineEdit *const parts[] = {ui->targetIPPart1, ui->targetIPPart2, ui->targetIPPart3,
                                ui->targetIPPart4};
    const QStringList split = index < 0
        ? QStringList()
        : ui->ipAddressComboBox->currentText().split(QLatin1Char('.'), Qt::KeepEmptyParts);
    const bool dotted = split.size() == 4;
    for (int i = 0; i < 4; ++i) {
        if (dotted)
            parts[i]->setText(split.at(i));
        else
            parts[i]->clear();
    }
}
