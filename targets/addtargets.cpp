// SPDX-License-Identifier: MIT
// Adding targets singly or by whole /24 network.
#include "app/mainwindow.h"
#include "network/interfacelist.h"
#include "targets/targettable.h"

#include "probe/icmp/ipv4text.h"
#include "ui_mainwindow.h"

#include <QDebug>
#include <QHash>
#include <QHostAddress>
#include <QItemSelectionModel>
#include <QNetworkAddressEntry>
#include <QStringList>
#include <QVector>

namespace {

// Host numbers 1 to 255 of a /24: .0 is never built, .255 is.
constexpr int hostsPerSubnet = 255;

struct TargetRow
{
    TargetTable::RowTexts texts;
    quint32 selectedColumns; // bit n: column n is selected
};

// What the selection holds: its columns per row, and the current cell.
struct TableSelection
{
    QVector<quint32> columnsByRow;
    int currentRow;
    int currentColumn;
};

TableSelection readSelection(const QTableWidget *table)
{
    TableSelection selection { QVector<quint32>(table->rowCount(), 0u), table->currentRow(),
                               table->currentColumn() };
    const QModelIndexList selected = table->selectionModel()->selectedIndexes();
    for (const QModelIndex &index : selected)
        selection.columnsByRow[index.row()] |= 1u << index.column();
    return selection;
}

void writeSelection(QTableWidget *table, const QVector<TargetRow> &rows, int currentRow,
                    int currentColumn)
{
    const QAbstractItemModel *model = table->model();
    QItemSelection selection;
    for (int row = 0; row < rows.size(); ++row) {
        for (int column = 0; column < TargetTable::ColumnCount; ++column) {
            if (rows.at(row).selectedColumns & (1u << column)) {
                const QModelIndex cell = model->index(row, column);
                selection.select(cell, cell);
            }
        }
    }
    QItemSelectionModel *selectionModel = table->selectionModel();
    selectionModel->setCurrentIndex(model->index(currentRow, currentColumn),
                                    QItemSelectionModel::NoUpdate);
    selectionModel->select(selection, QItemSelectionModel::ClearAndSelect);
}

} // namespace

// Places each address in turn: already in row 0, nothing; listed lower, its
// row moves to the top with its latency; not listed, appended with "N/A".
// The rule runs on a copy of the two text columns and only the cells that
// end up different are written back: moving table rows one at a time makes
// the view re-place every row button each time. The selection and the
// current cell change as removing the row and inserting it at the top would
// change them: the moved row loses its selection, the rows it passes move
// down with theirs, and a current cell in the moved row stays in its row.
// Returns whether a row was appended or moved.
bool MainWindow::placeTargets(const QStringList &addresses)
{
    QTableWidget *table = ui->pingResultArea;
    const int oldCount = table->rowCount();
    const TableSelection selection = readSelection(table);
    int currentRow = selection.currentRow;
    QVector<TargetRow> rows;
    rows.reserve(oldCount + addresses.size());
    QHash<QString, int> listed; // how many rows carry each address
    for (int row = 0; row < oldCount; ++row) {
        rows.append({TargetTable::rowTexts(table, row), selection.columnsByRow.at(row)});
        ++listed[rows.last().texts.address];
    }
    const QVector<TargetRow> before = rows;

    bool changed = false;
    for (const QString &address : addresses) {
        if (!listed.contains(address)) {
            rows.append({{address, QStringLiteral("N/A")}, 0u});
            listed.insert(address, 1);
            changed = true;
            continue;
        }
        int match = 0;
        while (rows.at(match).texts.address != address)
            ++match;
        if (match == 0)
            continue;
        TargetRow promoted = rows.at(match);
        promoted.selectedColumns = 0;
        rows.remove(match);
        rows.prepend(promoted);
        if (currentRow >= 0 && currentRow < match)
            ++currentRow;
        changed = true;
    }
    if (!changed)
        return false;

    const bool updates = table->updatesEnabled();
    table->setUpdatesEnabled(false);
    table->setRowCount(rows.size());
    for (int row = 0; row < rows.size(); ++row) {
        const TargetTable::RowTexts &now = rows.at(row).texts;
        const bool existed = row < oldCount;
        if (!existed || before.at(row).texts.address != now.address)
            TargetTable::setAddressText(table, row, now.address);
        if (!existed || before.at(row).texts.latency != now.latency)
            TargetTable::setLatencyText(table, row, now.latency);
    }
    writeSelection(table, rows, currentRow, selection.currentColumn);
    table->setUpdatesEnabled(updates);
    return true;
}

void MainWindow::on_addTargetButton_clicked()
{
    const QString address = ui->targetIPPart1->text() + QLatin1Char('.') + ui->targetIPPart2->text()
        + QLatin1Char('.') + ui->targetIPPart3->text() + QLatin1Char('.')
        + ui->targetIPPart4->text();

    const auto *text = reinterpret_cast<const char16_t *>(address.utf16());
    switch (icmp::checkAddress(text, std::size_t(address.size()))) {
    case icmp::AddressVerdict::WrongPartCount:
        qDebug() << "Invalid IP format:" << address;
        return;
    case icmp::AddressVerdict::BadValue:
        qDebug() << "Invalid IP values:" << address;
        return;
    case icmp::AddressVerdict::Valid:
        break;
    }

    if (placeTargets({address}))
        updateTableButtons();
}

void MainWindow::on_addAllTargetButton_clicked()
{
    const int index = ui->interfaceComboBox->currentIndex();
    if (index < 0)
        return;
    const QNetworkInterface networkInterface = InterfaceList::at(ui->interfaceComboBox, index);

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

    QStringList hosts;
    hosts.reserve(hostsPerSubnet);
    for (int host = 1; host <= hostsPerSubnet; ++host)
        hosts.append(QStringLiteral("%1.%2.%3.%4")
                         .arg(parts.at(0), parts.at(1), parts.at(2), QString::number(host)));
    // The buttons are built once, for the final order.
    placeTargets(hosts);
    updateTableButtons();
}
