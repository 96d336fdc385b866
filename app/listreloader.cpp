// SPDX-License-Identifier: MIT
#include "app/listreloader.h"

#include "core/monitoringcore.h"

#include <QFileInfo>
#include <QTextStream>

ListReloader::ListReloader(const QString &listPath, MonitoringCore &monitoringCore, QTextStream &errorStream,
                           QObject *parent)
    : QObject(parent), path(listPath), core(monitoringCore), errors(errorStream)
{
    settle.setSingleShot(true);
    settle.setInterval(settleMs);
    connect(&settle, &QTimer::timeout, this, &ListReloader::reload);
    connect(&watcher, &QFileSystemWatcher::fileChanged, this, &ListReloader::onFileChanged);
    // An editor that saves by renaming a new file over the list leaves the
    // old file's watch behind: the folder tells when the name is back.
    connect(&watcher, &QFileSystemWatcher::directoryChanged, this, &ListReloader::onFileChanged);
    watchFile();
    const QString folder = QFileInfo(path).absolutePath();
    if (!folder.isEmpty())
        watcher.addPath(folder);
}

void ListReloader::watchFile()
{
    if (!watcher.files().contains(path) && QFileInfo::exists(path))
        watcher.addPath(path);
}

void ListReloader::onFileChanged()
{
    watchFile();
    settle.start();
}

void ListReloader::reload()
{
    settle.stop();
    QString said;
    QTextStream report(&said);
    if (!core.reload(path, report))
        report << "zentiro: " << path << ": not reloaded; still probing the targets read before\n";
    report.flush();
    // A folder's other files change too: the same words are not said twice.
    if (said != lastReport)
        errors << said;
    lastReport = said;
    errors.flush();
}
