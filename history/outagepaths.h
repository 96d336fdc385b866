// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_OUTAGEPATHS_H
#define ZENTIRO_OUTAGEPATHS_H

#include <QHash>
#include <QString>
#include <QVector>
#include <QtGlobal>

struct Outage;

// Where the path ended when a target went down, as a trace found it.
struct OutagePath
{
    // When the target counted as down, in milliseconds since the epoch.
    qint64 downMs = 0;
    int lastHop = 0; // 0 when no hop answered
    QString lastAddress;

    // "第 3 跳 203.0.113.2", or that no hop answered.
    QString text() const;
};

// The traced paths of each target's outages, oldest first; the few last
// kept, as the histories keep only the last hour.
class OutagePaths
{
public:
    static constexpr int keptPerTarget = 64;

    void keep(const QString &address, const OutagePath &path);
    QVector<OutagePath> of(const QString &address) const { return kept.value(address); }
    void drop(const QString &address) { kept.remove(address); }

    // The path traced during outage, or null.
    static const OutagePath *during(const QVector<OutagePath> &paths, const Outage &outage);

private:
    QHash<QString, QVector<OutagePath>> kept;
};

#endif // ZENTIRO_OUTAGEPATHS_H
