// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_LISTRELOADER_H
#define ZENTIRO_LISTRELOADER_H

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

class MonitoringCore;
class QTextStream;

// The program without a window reads its list again on SIGHUP and when the
// list file changes, without a restart. A list that can't be read then is
// reported once, on standard error, and the targets being probed stay.
class ListReloader : public QObject
{
    Q_OBJECT

public:
    // Waits for a burst of writes to the file to end before reading it.
    static constexpr int settleMs = 200;

    ListReloader(const QString &path, MonitoringCore &core, QTextStream &errors, QObject *parent = nullptr);

    // Reads the list now.
    void reload();

private:
    void onFileChanged();
    void watchFile();

    const QString path;
    MonitoringCore &core;
    QTextStream &errors;
    QFileSystemWatcher watcher;
    QTimer settle;
    // What the last reading said, so that the same failure is told once.
    QString lastReport;
};

#endif // ZENTIRO_LISTRELOADER_H
