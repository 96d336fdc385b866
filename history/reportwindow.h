// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_REPORTWINDOW_H
#define ZENTIRO_REPORTWINDOW_H

#include "store/storereport.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;
class StoreReportReader;

// The store's report of the last day or week: every target worst first,
// exported as CSV through a file dialog.
class ReportWindow : public QWidget
{
    Q_OBJECT

public:
    // The period ends at nowMs.
    ReportWindow(const QString &storeFile, qint64 nowMs, QWidget *parent = nullptr);

    // Writes the shown report as CSV; reports the outcome in the window.
    bool exportCsv(const QString &path);

private:
    void choosePeriod(int index);
    void showRows(const QVector<StoreReport::Row> &rows);
    void chooseExportFile();

    QString storeFile;
    qint64 nowMs;
    QVector<StoreReport::Row> shown;
    QComboBox *periodBox;
    QTableWidget *table;
    QPushButton *exportButton;
    QLabel *statusLabel;
    StoreReportReader *reader;
};

#endif // ZENTIRO_REPORTWINDOW_H
