// Target table rows and their buttons.
#include "app/mainwindow.h"

#include "ui_mainwindow.h"

#include <QDebug>
#include <QPushButton>

void MainWindow::updateTableButtons()
{
    static const char *const captions[] = {"↑", "↓", "置顶", "删除"};
    QTableWidget *table = ui->pingResultArea;
    const bool updates = table->updatesEnabled();
    table->setUpdatesEnabled(false);
    for (int row = 0; row < table->rowCount(); ++row) {
        for (int column = 2; column < 6; ++column) {
            auto *button = new QPushButton(QString::fromUtf8(captions[column - 2]), this);
            button->setMaximumSize(85, 60);
            connect(button, &QPushButton::clicked, this,
                    [this, column] { onRowButtonClicked(column); });
            // The replaced button is deleted later, so a click handler may
            // rebuild the very button that was clicked. Hidden now, it costs
            // no clipping work against its siblings until then.
            if (QWidget *replaced = table->cellWidget(row, column))
                replaced->hide();
            table->setCellWidget(row, column, button);
        }
    }
    // Place the new buttons now, while moving them costs no repaint work;
    // the view would otherwise move each visible one later, one by one.
    table->doItemsLayout();
    table->setUpdatesEnabled(updates);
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
    case 2:
        onMoveUpClicked(row);
        break;
    case 3:
        onMoveDownClicked(row);
        break;
    case 4:
        onPinToTopClicked(row);
        break;
    case 5:
        onDeleteClicked(row);
        break;
    default:
        break;
    }
}

namespace {
void swapRows(QTableWidget *table, int row, int other)
{
    const QString address = table->item(row, 0)->text();
    const QString latency = table->item(row, 1)->text();
    const QString otherAddress = table->item(other, 0)->text();
    const QString otherLatency = table->item(other, 1)->text();
    table->setItem(row, 0, new QTableWidgetItem(otherAddress));
    table->setItem(row, 1, new QTableWidgetItem(otherLatency));
    table->setItem(other, 0, new QTableWidgetItem(address));
    table->setItem(other, 1, new QTableWidgetItem(latency));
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
    const QString address = table->item(row, 0)->text();
    const QString latency = table->item(row, 1)->text();
    table->removeRow(row);
    table->insertRow(0);
    table->setItem(0, 0, new QTableWidgetItem(address));
    table->setItem(0, 1, new QTableWidgetItem(latency));
    updateTableButtons();
    qDebug() << "Pinned IP" << address << "to top";
}

void MainWindow::on_deleteAllTargetButton_clicked()
{
    ui->pingResultArea->setRowCount(0);
}

void MainWindow::onAddressEdited(int row)
{
    ui->pingResultArea->setItem(row, 1, new QTableWidgetItem(QStringLiteral("N/A")));
}
