// SPDX-License-Identifier: MIT
#include "store/storetext.h"

namespace StoreText {

// Words a store event for the user, in Chinese through note() and in English through errorLine().
// The detail fills %1, except for Resumed, whose text has no place for it.
QString note(SampleStore::Event event, const QString &detail)
{
    switch (event) {
    case SampleStore::Event::Replaced:
        return QStringLiteral("样本库文件已损坏，已移到 %1，并新建了一个").arg(detail);
    case SampleStore::Event::Paused:
        return QStringLiteral("样本库暂停写入（%1），样本留在内存中，磁盘有空间后自动继续").arg(detail);
    case SampleStore::Event::Resumed:
        return QStringLiteral("样本库已继续写入");
    case SampleStore::Event::Failed:
        // Failed leaves the switch for the return below, which also gives any value outside the
        // enum a text.
        break;
    }
    return QStringLiteral("样本库无法打开：%1").arg(detail);
}

QString errorLine(SampleStore::Event event, const QString &detail)
{
    switch (event) {
    case SampleStore::Event::Replaced:
        return QStringLiteral("zentiro: sample store was damaged; moved to %1, a new one started").arg(detail);
    case SampleStore::Event::Paused:
        return QStringLiteral("zentiro: sample store paused (%1); samples wait in memory").arg(detail);
    case SampleStore::Event::Resumed:
        return QStringLiteral("zentiro: sample store writing again");
    case SampleStore::Event::Failed:
        // As in note(), the text for Failed is the final return.
        break;
    }
    return QStringLiteral("zentiro: sample store cannot be opened: %1").arg(detail);
}

} // namespace StoreText
