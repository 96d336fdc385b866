// SPDX-License-Identifier: MIT
#include "history/outagepaths.h"

#include "history/outages.h"

QString OutagePath::text() const
{
    if (lastHop == 0)
        return QStringLiteral("没有一跳应答");
    return QStringLiteral("第 %1 跳 %2").arg(lastHop).arg(lastAddress);
}

void OutagePaths::keep(const QString &address, const OutagePath &path)
{
    QVector<OutagePath> &paths = kept[address];
    paths.append(path);
    if (paths.size() > keptPerTarget)
        paths.remove(0, paths.size() - keptPerTarget);
}

const OutagePath *OutagePaths::during(const QVector<OutagePath> &paths, const Outage &outage)
{
    // The target counts as down a few lost replies after the outage's first
    // one, and the trace starts then: the last one within its span is its own.
    for (auto path = paths.crbegin(); path != paths.crend(); ++path) {
        if (path->downMs >= outage.startMs && (outage.ongoing() || path->downMs <= outage.endMs))
            return &*path;
    }
    return nullptr;
}
