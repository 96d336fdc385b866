// SPDX-License-Identifier: MIT
// Target table rows and their buttons.
#include "targets/targettable.h"

#include "app/mainwindow.h"

#include "ui_mainwindow.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPushButton>

namespace TargetTable {

QString cellText(const QTableWidget *table, int row, int column, const QString &missing)
{
    const QTableWidgetItem *item = table->item(row, column);
    return item ? item->text() : missing;
}

int rowOf(const QTableWidget *table, const QString &address)
{
    const int rows = table->rowCount();
    for (int row = 0; row < rows; ++row) {
        const QTableWidgetItem *item = table->item(row, Address);
        if (item && item->text() == address)
            return row;
    }
    return -1;
}

QStringList addresses(const QTableWidget *table)
{
    QStringList listed;
    const int rows = table->rowCount();
    for (int row = 0; row < rows; ++row) {
        if (const QTableWidgetItem *item = table->item(row, Address))
            listed.append(item->text());
    }
    return listed;
}

void setAddressText(QTableWidget *table, int row, const QString &address)
{
    table->setItem(row, Address, new QTableWidgetItem(address));
}

void setLatencyText(QTableWidget *table, int row, const QString &latency)
{
    table->setItem(row, Latency, new QTableWidgetItem(latency));
}

RowTexts rowTexts(const QTableWidget *table, int row)
{
    return { cellText(table, row, Address), cellText(table, row, Latency) };
}

void setRowTexts(QTableWidget *table, int row, const RowTexts &texts)
{
    setAddressText(table, row, texts.address);
    setLatencyText(table, row, texts.latency);
}

} // namespace TargetTable

using namespace TargetTable;

namespace {
// Where the view will place a cell's widget.
QRect cellRect(const QTableWidget *table, int row, int column)
{
    const int grid = table->showGrid() ? 1 : 0;
    return QRect(table->columnViewportPosition(column), table->rowViewportPosition(row),
                 table->columnWidth(column) - grid, table->rowHeight(row) - grid);
}

// A list of a thousand rows has four thousand buttons, nearly all of them
// outside the viewport. Placed in its cell before it is shown, a button
// outside the viewport is neither sized from its text nor repainted; and
// without its pending polish and repaint requests, which Qt would otherwise
// compare against every other pending event, the rebuild stays linear in
// the rows. The view repaints the visible cells, buttons included, itself.
void putButton(QTableWidget *table, int row, int column, QPushButton *button)
{
    button->setGeometry(cellRect(table, row, column));
    // The replaced button is deleted later, so a click handler may rebuild
    // the very button that was clicked. Hidden now, it costs no clipping
    // work against its siblings until then; but hiding the focused one
    // would pass the focus on to the table, moving its current cell.
    QWidget *replaced = table->cellWidget(row, column);
    if (replaced && !replaced->hasFocus())
        replaced->hide();
    table->setCellWidget(row, column, button);
    QCoreApplication::removePostedEvents(button, QEvent::PolishRequest);
    QCoreApplication::removePostedEvents(button, QEvent::UpdateLater);
}
} // namespace

void MainWindow::updateTableButtons()
{
    static const char *const captions[] = {"↑", "↓", "置顶", "删除"}; // MoveUp to Delete
    QTableWidget *table = ui->pingResultArea;
    for (int row = 0; row < table->rowCount(); ++row) {
        for (int column = MoveUp; column <= Delete; ++column) {
            auto *button = new QPushButton(QString::fromUtf8(captions[column - MoveUp]), this);
            button->setMaximumSize(buttonColumnWidth, buttonMaximumHeight);
            connect(button, &QPushButton::clicked, this,
                    [this, column] { onRowButtonClicked(column); });
            putButton(table, row, column, button);
        }
    }
    // Lay the view out now rather than at its next event: the buttons are
    // then in their final places before anything is painted.
    table->doItemsLayout();
}

void MainWindow::onRowButtonClicked(int column)
{
    // Buttons carry no row: the row is wherever the button stands now.
    const auto *button = qobject_cast<QPushButton *>(sender());
    if (!button)
        return;
    const int row = ui->pingResultArea->indexAt(button->pos()).row();
    if (row == -1)
        return;
    switch (column) {
    case MoveUp:
        onMoveUpClicked(row);
        break;
    case MoveDown:
        onMoveDownClicked(row);
        break;
    case PinToTop:
        onPinToTopClicked(row);
        break;
    case Delete:
        onDeleteClicked(row);
        break;
    default:
        break;
    }
}

namespace {
void swapRows(QTableWidget *table, int row, int other)
{
    const RowTexts texts = rowTexts(table, row);
    setRowTexts(table, row, rowTexts(table, other));
    setRowTexts(table, other, texts);
}
} // namespace

void MainWindow::onMoveUpClicked(int row)
{
    QTableWidget *table = ui->pingResultArea;
    if (row < 1 || row >= table->rowCount())
        return;
    swapRows(table, row, row - 1);
    updateTableButtons();
}

void MainWindow::onMoveDownClicked(int row)
{
    QTableWidget *table = ui->pingResultArea;
    if (row < 0 || row >= table->rowCount() - 1)
        return;
    swapRows(table, row, row + 1);
    updateTableButtons();
}

void MainWindow::onPinToTopClicked(int row)
{
    QTableWidget *table = ui->pingResultArea;
    if (row < 1 || row >= table->rowCount())
        return;
    const RowTexts texts = rowTexts(table, row);
    table->removeRow(row);
    table->insertRow(0);
    setRowTexts(table, 0, texts);
    updateTableButtons();
    qDebug() << "Pinned IP" << texts.address << "to top";
}

void MainWindow::on_deleteAllTargetButton_clicked()
{
    ui->pingResultArea->setRowCount(0);
}

void MainWindow::onAddressEdited(int row)
{
    setLatencyText(ui->pingResultArea, row, QStringLiteral("N/A"));
}
