// SPDX-License-Identifier: MIT
#include "support/targetrows.h"

#include "support/interfacechoice.h"
#include "support/mainwindowtestaccess.h"
#include "targets/targettable.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTest>
#include <QToolTip>

namespace TargetRows {

// Reaches the table and the controls through the window's form and works them with simulated keys
// and clicks. The reading functions copy cell texts at the moment of the call, so a test that
// waits for a change has to call them again. Rows are plain indexes and hold only as long as the
// table's order does.
QTableWidget *table(MainWindow &window)
{
    return MainWindowTestAccess::form(window)->pingResultArea;
}

void typeOctets(MainWindow &window, const QStringList &octets)
{
    MainWindowForm *form = MainWindowTestAccess::form(window);
    QLineEdit *const boxes[] = {form->targetIPPart1, form->targetIPPart2, form->targetIPPart3,
                                form->targetIPPart4};
    for (int i = 0; i < 4; ++i) {
        boxes[i]->clear();
        // value() gives an empty text past the end, so "10.0" fills two boxes and leaves the other
        // two cleared.
        QTest::keyClicks(boxes[i], octets.value(i));
    }
}

void add(MainWindow &window, const QString &address)
{
    typeOctets(window, address.split(QLatin1Char('.')));
    QTest::mouseClick(MainWindowTestAccess::form(window)->addTargetButton, Qt::LeftButton);
}

QStringList column(MainWindow &window, int column)
{
    QStringList texts;
    const QTableWidget *view = table(window);
    for (int row = 0; row < view->rowCount(); ++row)
        texts.append(TargetTable::cellText(view, row, column, QStringLiteral("<no item>")));
    return texts;
}

QStringList rows(MainWindow &window)
{
    const QStringList addresses = column(window, TargetTable::Address);
    const QStringList latencies = column(window, TargetTable::Latency);
    QStringList joined;
    // column() adds an entry even for a cell without an item, so both lists have one per row and
    // share their index.
    for (int row = 0; row < addresses.size(); ++row)
        joined.append(addresses.at(row) + QLatin1Char('|') + latencies.at(row));
    return joined;
}

QString latencyOf(MainWindow &window, const QString &address)
{
    const QTableWidget *view = table(window);
    const int row = TargetTable::rowOf(view, address);
    return row < 0 ? QString() : TargetTable::cellText(view, row, TargetTable::Latency);
}

void editAddress(MainWindow &window, int row, const QString &text)
{
    QTableWidget *view = table(window);
    QTableWidgetItem *item = view->item(row, TargetTable::Address);
    // A failed check returns from this function only; the calling test goes on unless it looks for
    // the failure itself.
    QVERIFY2(item, qPrintable(QStringLiteral("no address item in row %1").arg(row)));
    view->editItem(item);
    // editItem() does not return the editor, so it is looked up among the view's children. This,
    // like the wait at the end, relies on the table holding no other line edit.
    auto *editor = view->findChild<QLineEdit *>();
    QVERIFY2(editor, "no editor opened on the address cell");
    editor->selectAll();
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    // The view commits the edit and closes the editor from its event loop.
    QTRY_VERIFY(view->findChildren<QLineEdit *>().isEmpty());
}

QPushButton *button(MainWindow &window, int row, int column)
{
    // Null for a cell without a widget as well as for a widget that is no push button.
    return qobject_cast<QPushButton *>(table(window)->cellWidget(row, column));
}

void click(MainWindow &window, int row, int column)
{
    QTableWidget *view = table(window);
    view->scrollTo(view->model()->index(row, column));
    QPushButton *target = button(window, row, column);
    QVERIFY2(target, qPrintable(QStringLiteral("no button in cell %1, %2").arg(row).arg(column)));
    QTest::mouseClick(target, Qt::LeftButton);
}

void clickStart(MainWindow &window)
{
    QTest::mouseClick(MainWindowTestAccess::form(window)->startPingButton, Qt::LeftButton);
}

bool addTestSubnet(MainWindow &window)
{
    if (!InterfaceChoice::chooseTestSubnet(window))
        return false;
    QTest::mouseClick(MainWindowTestAccess::form(window)->addAllTargetButton, Qt::LeftButton);
    // Counts the whole table, so rows that were there before count too.
    return table(window)->rowCount() == 255;
}

bool isLatency(const QString &text)
{
    // Anchored at both ends: "12 ms" matches, while "Timeout", "N/A" and an empty text do not.
    static const QRegularExpression measured(QStringLiteral("^\\d+ ms$"));
    return measured.match(text).hasMatch();
}

bool showLatencies(MainWindow &window, const QStringList &excluded)
{
    const QStringList addresses = column(window, TargetTable::Address);
    const QStringList latencies = column(window, TargetTable::Latency);
    // An empty table gives true, so a caller that needs rows has to check for them separately.
    for (int row = 0; row < addresses.size(); ++row) {
        if (!excluded.contains(addresses.at(row)) && !isLatency(latencies.at(row)))
            return false;
    }
    return true;
}

void settle()
{
    QCoreApplication::processEvents();
    // processEvents() leaves deferred deletions queued, so they need a step of their own. It comes
    // second to catch the deleteLater() calls made during the first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QString latencyTooltip(MainWindow &window, int row)
{
    QTableWidget *cells = table(window);
    // visualRect() is in viewport coordinates, which is why the event is sent to the viewport and
    // not to the table.
    const QPoint position = cells->visualRect(cells->model()->index(row, TargetTable::Latency)).center();
    QHelpEvent event(QEvent::ToolTip, position, cells->viewport()->mapToGlobal(position));
    QApplication::sendEvent(cells->viewport(), &event);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

} // namespace TargetRows
