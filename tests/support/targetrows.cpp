#include "support/targetrows.h"

#include "support/mainwindowtestaccess.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace TargetRows {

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
    for (int row = 0; row < view->rowCount(); ++row) {
        const QTableWidgetItem *item = view->item(row, column);
        texts.append(item ? item->text() : QStringLiteral("<no item>"));
    }
    return texts;
}

QStringList rows(MainWindow &window)
{
    const QStringList addresses = column(window, 0);
    const QStringList latencies = column(window, 1);
    QStringList joined;
    for (int row = 0; row < addresses.size(); ++row)
        joined.append(addresses.at(row) + QLatin1Char('|') + latencies.at(row));
    return joined;
}

QPushButton *button(MainWindow &window, int row, int column)
{
    return qobject_cast<QPushButton *>(table(window)->cellWidget(row, column));
}

void click(MainWindow &window, int row, int column)
{
    QPushButton *target = button(window, row, column);
    QVERIFY2(target, qPrintable(QStringLiteral("no button in cell %1, %2").arg(row).arg(column)));
    QTest::mouseClick(target, Qt::LeftButton);
}

void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace TargetRows
