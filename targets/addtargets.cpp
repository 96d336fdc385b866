// Adding targets singly or by whole /24 network.
#include "app/mainwindow.h"

#include "ui_mainwindow.h"

#include <QDebug>
#include <QHostAddress>
#include <QNetworkAddressEntry>
#include <QStringList>

void MainWindow::placeTarget(const QString &address, bool *changed)
{
    QTableWidget *table = ui->pingResultArea;
    const int rows = table->rowCount();
    for (int row = 0; row < rows; ++row) {
        const QTableWidgetItem *item = table->item(row, 0);
        if (!item || item->text() != address)
            continue;
        if (row == 0)
            return;
        const QString latency = table->item(row, 1)->text();
        table->removeRow(row);
        table->insertRow(0);
        table->setItem(0, 0, new QTableWidgetItem(address));
        table->setItem(0, 1, new QTableWidgetItem(latency));
        *changed = true;
        return;
    }
    table->insertRow(rows);
    table->setItem(rows, 0, new QTableWidgetItem(address));
    table->setItem(rows, 1, new QTableWidgetItem(QStringLiteral("N/A")));
    *changed = true;
}

void MainWindow::on_addTargetButton_clicked()
{
    const QString address = ui->targetIPPart1->text() + QLatin1Char('.') + ui->targetIPPart2->text()
        + QLatin1Char('.') + ui->targetIPPart3->text() + QLatin1Char('.')
        + ui->targetIPPart4->text();

    const QStringList parts = address.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    if (parts.size() != 4) {
        qDebug() << "Invalid IP format:" << address;
        return;
    }
    for (const QString &part : parts) {
        bool ok = false;
        const int value = part.toInt(&ok, 10);
        if (!ok || value < 0 || value > 255) {
            qDebug() << "Invalid IP values:" << address;
            return;
        }
    }

    bool changed = false;
    placeTarget(address, &changed);
    if (changed)
        updateTableButtons();
}

void MainWindow::on_addAllTargetButton_clicked()
{
    const int index = ui->interfaceComboBox->currentIndex();
    if (index < 0)
        return;
    const QVariant data = ui->interfaceComboBox->itemData(index, Qt::UserRole);
    const QNetworkInterface networkInterface =
        data.canConvert<QNetworkInterface>() ? data.value<QNetworkInterface>() : QNetworkInterface();

    const QString local = ui->ipAddressComboBox->currentText();
    const QStringList parts = local.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    if (parts.size() != 4) {
        qDebug() << "Invalid IP format:" << local;
        return;
    }

    QString netmask;
    const QList<QNetworkAddressEntry> entries = networkInterface.addressEntries();
    for (const QNetworkAddressEntry &entry : entries) {
        if (entry.ip().toString() == local
            && entry.ip().protocol() == QAbstractSocket::IPv4Protocol) {
            netmask = entry.netmask().toString();
            break;
        }
    }
    if (netmask.isEmpty()) {
        qDebug() << "No subnet mask found for IP:" << local;
        return;
    }
    if (netmask != QLatin1String("255.255.255.0")) {
        qDebug() << "Only 255.255.255.0 subnet mask is supported for now";
        return;
    }

    bool changed = false;
    for (int host = 1; host <= 255; ++host) {
        placeTarget(QStringLiteral("%1.%2.%3.%4").arg(parts.at(0), parts.at(1), parts.at(2),
                                                     QString::number(host)),
                    &changed);
    }
    updateTableButtons();
}
