// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_HISTORYWINDOW_H
#define ZENTIRO_HISTORYWINDOW_H

#include "alerts/targetstate.h"
#include "history/outagepaths.h"
#include "history/samplehistory.h"
#include "store/minuteaggregate.h"

#include <QWidget>

class LatencyChart;
class PeriodPicker;
class StoreRangeReader;
class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

// The history of one target: a live chart of the last minutes, the
// statistics and the outages of the kept hour beneath it, and export of the
// samples as CSV. It shows a copy of
// the history, so it can keep showing it once the target's row is deleted.
class HistoryWindow : public QWidget
{
    Q_OBJECT

public:
    explicit HistoryWindow(const QString &address, QWidget *parent = nullptr);

    QString address() const { return target; }
    // How the target is named in the title, and in the suggested file name.
    void setLabel(const QString &label, const QString &fileNamePart);

    // Shows the target's history as of nowMs; null if it has none yet.
    // Ignored once the row is deleted.
    void showHistory(const SampleHistory *history, qint64 nowMs);
    // The target's row is gone: say so, and keep what is shown from now on.
    void markDeleted();
    bool isDeleted() const { return deleted; }
    // When the target counts as down, for the outages shown.
    void setOutageRules(const StateRules &rules);
    // The paths traced as the target went down, shown with their outages
    // from the next showHistory() on.
    void setOutagePaths(const QVector<OutagePath> &paths);

    // The store's file, read for ranges beyond the hour kept in memory.
    void setStoreFile(const QString &path);

    // Writes the shown samples as CSV; reports the outcome in the window.
    bool exportCsv(const QString &path);

private:
    void chooseRange(int index);
    void openReport();
    bool showsStoredRange() const;
    void readStoredRange();
    void showStoredRange(const QVector<MinuteAggregate> &minutes, qint64 fromMs, qint64 toMs);
    void followPeriod(qint64 fromMs, qint64 toMs);
    void showPeriodFrom(qint64 fromMs);
    void chooseExportFile();
    void showStatistics();
    QWidget *buildStatistics();
    QWidget *buildOutages();
    void showOutages();

    QString target;
    QString label;
    QString fileNamePart;
    QLabel *targetLabel;
    SampleHistory shown;
    qint64 nowMs = 0;
    bool deleted = false;
    LatencyChart *chart;
    QLabel *deletedLabel;
    QComboBox *rangeBox;
    PeriodPicker *periodPicker;
    QString storeFile;
    qint64 readUpToMs = 0;
    // The period and bucket of the far range's bands on show.
    qint64 loadedFromMs = 0;
    qint64 loadedToMs = 0;
    qint64 loadedBucketMs = 0;
    StoreRangeReader *rangeReader;
    QLabel *storeLabel;
    QPushButton *reportButton;
    QPushButton *exportButton;
    QLabel *exportLabel;
    QList<QList<QLabel *>> statisticsCells;
    StateRules outageRules;
    QTableWidget *outageTable;
    QLabel *noOutagesLabel;
    QVector<OutagePath> tracedPaths;
};

#endif // ZENTIRO_HISTORYWINDOW_H
