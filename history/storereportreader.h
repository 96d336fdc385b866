// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_STOREREPORTREADER_H
#define ZENTIRO_STOREREPORTREADER_H

#include "store/storereport.h"

#include <QObject>
#include <QString>
#include <QVector>

#include <thread>
#include <vector>

// Makes the store's report of a period on a thread of its own (a week of
// many targets reads millions of minutes) and hands it over on the owner's
// thread. Only the latest request's answer comes.
class StoreReportReader : public QObject
{
    Q_OBJECT

public:
    explicit StoreReportReader(QObject *parent = nullptr);
    // Waits for reports still being made.
    ~StoreReportReader() override;

    void read(const QString &file, qint64 fromMs, qint64 toMs);

signals:
    void arrived(const QVector<StoreReport::Row> &rows);

private:
    void deliver(quint64 request, const QVector<StoreReport::Row> &rows);

    quint64 generation = 0;
    std::vector<std::thread> threads;
};

#endif // ZENTIRO_STOREREPORTREADER_H
