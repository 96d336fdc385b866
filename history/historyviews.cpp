// SPDX-License-Identifier: MIT
#include "history/historyviews.h"

#include "history/heatmapwindow.h"
#include "history/historytext.h"
#include "history/historywindow.h"
#include "history/outagepaths.h"
#include "lists/targetnames.h"
#include "targets/targettable.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QMenu>
#include <QTableWidget>
#include <QToolTip>

namespace {
// Feeds the history windows and the heat map from one shared store, and opens them from a table of
// targets. Events caught on the table and its viewport lead to a tooltip or a menu, whose actions
// open the windows. A window is filled as it is made, then a one-second timer runs refresh() until
// no live window is left. History windows are kept by address in weak pointers, so closed ones
// drop out by themselves, and one marked deleted takes no more updates. Names, resolved addresses,
// store file and extra menu entries are optional, and their absence is checked before use.
constexpr int refreshIntervalMs = 1000;

// Windows out of sight catch up within a second of coming back.
bool inSight(const QWidget *shown)
{
    // isVisible() stays true for a minimized window, so that state needs its own test.
    return shown->isVisible() && !shown->isMinimized();
}

void present(QWidget *shown)
{
    shown->show();
    shown->raise();
    shown->activateWindow();
}
} // namespace

// The store is held by reference and must outlive this object. The table is held weakly: once it
// is destroyed the pointer reads null, which the checks of table below rely on.
HistoryViews::HistoryViews(QTableWidget *targetTable, QWidget *mainWindow, const TargetHistories &histories,
                           Clock now)
    : QObject(mainWindow), table(targetTable), window(mainWindow), store(histories), clock(std::move(now))
{
    targetTable->viewport()->installEventFilter(this);
    // The keyboard's context menu key reaches the table, not its viewport.
    targetTable->installEventFilter(this);
    // Only the interval is set here; keepRefreshing() starts the timer with the first window
    // opened.
    refreshTimer.setInterval(refreshIntervalMs);
    connect(&refreshTimer, &QTimer::timeout, this, &HistoryViews::refresh);
}

// The windows are children of the main window, not of this object, so they would not go with it by
// themselves. One closed earlier reads as null here, and deleting null does nothing.
HistoryViews::~HistoryViews()
{
    // The windows read the histories; they go first.
    for (const QPointer<HistoryWindow> &shown : qAsConst(historyWindows))
        delete shown.data();
    delete heatMapWindow.data();
}

void HistoryViews::markDropped(const QString &address)
{
    HistoryWindow *shown = historyWindow(address);
    if (shown && !shown->isDeleted()) {
        // The last samples go in before the mark, because showHistory() does nothing on a deleted
        // window.
        shown->showHistory(store.find(address), now());
        shown->markDeleted();
    }
}

HistoryWindow *HistoryViews::openHistory(const QString &address)
{
    HistoryWindow *shown = historyWindow(address);
    // A window marked deleted is not reused: an address listed again gets a fresh one, while the
    // old one keeps its frozen picture.
    if (!shown || shown->isDeleted()) {
        shown = new HistoryWindow(address, window);
        labelHistoryWindow(shown);
        shown->setOutageRules(rules);
        // The path is asked for once, as the window is made.
        if (storeFile)
            shown->setStoreFile(storeFile());
        historyWindows.insert(address, shown);
        // Paths come before the history: setOutagePaths() only stores them, and showHistory() then
        // draws the outage table with them.
        showOutagePaths(shown);
        shown->showHistory(store.find(address), now());
    }
    present(shown);
    keepRefreshing();
    return shown;
}

HeatMapWindow *HistoryViews::openHeatMap()
{
    if (!heatMapWindow) {
        heatMapWindow = new HeatMapWindow(store, window);
        if (storeFile)
            heatMapWindow->setStoreFile(storeFile());
        const QStringList addresses = tableAddresses();
        heatMapWindow->refresh(addresses, now(), tableLabels(addresses));
    }
    present(heatMapWindow);
    keepRefreshing();
    return heatMapWindow;
}

// Null for an unknown address and for a closed window alike; a window marked deleted is still
// returned while it holds the map entry.
HistoryWindow *HistoryViews::historyWindow(const QString &address) const
{
    return historyWindows.value(address).data();
}

HeatMapWindow *HistoryViews::heatMap() const
{
    return heatMapWindow.data();
}

void HistoryViews::refresh()
{
    // An address edited in its cell is a new target: the old one's row is gone.
    markUnlistedTargets();
    const qint64 nowMs = now();
    bool live = false;
    for (auto entry = historyWindows.begin(); entry != historyWindows.end();) {
        HistoryWindow *shown = entry.value();
        // A closed window left a null pointer. erase() returns the next entry, so the loop must
        // not advance again.
        if (!shown) {
            entry = historyWindows.erase(entry);
            continue;
        }
        if (!shown->isDeleted()) {
            labelHistoryWindow(shown);
            if (inSight(shown)) {
                showOutagePaths(shown);
                shown->showHistory(store.find(entry.key()), nowMs);
            }
            // A live window keeps the timer going even out of sight, or it would not catch up on
            // its return. Windows marked deleted do not count.
            live = true;
        }
        ++entry;
    }
    if (heatMapWindow) {
        if (inSight(heatMapWindow)) {
            const QStringList addresses = tableAddresses();
            heatMapWindow->refresh(addresses, nowMs, tableLabels(addresses));
        }
        live = true;
    }
    if (!live)
        refreshTimer.stop();
}

void HistoryViews::keepRefreshing()
{
    // Starting an active timer would begin its second anew, so opening windows in quick succession
    // would delay the refresh.
    if (!refreshTimer.isActive())
        refreshTimer.start();
}

bool HistoryViews::eventFilter(QObject *watched, QEvent *event)
{
    // Only these two; the table's other events come as late as its destruction.
    if (event->type() != QEvent::ToolTip && event->type() != QEvent::ContextMenu)
        return false;
    if (!table)
        return false;
    if (watched == table->viewport()) {
        if (event->type() == QEvent::ToolTip)
            return showTooltip(static_cast<QHelpEvent *>(event));
        if (event->type() == QEvent::ContextMenu) {
            const auto *menuEvent = static_cast<QContextMenuEvent *>(event);
            // rowAt() gives -1 below the last row, which showContextMenu() takes as a click off
            // the rows.
            return showContextMenu(table->rowAt(menuEvent->pos().y()), menuEvent->globalPos());
        }
    } else if (watched == table && event->type() == QEvent::ContextMenu) {
        const auto *menuEvent = static_cast<QContextMenuEvent *>(event);
        if (menuEvent->reason() == QContextMenuEvent::Keyboard) {
            const int row = table->currentRow();
            // visualRect() is in viewport coordinates, hence the viewport maps the point. Without
            // a current cell the row is -1 and the index invalid.
            const QRect cell = table->visualRect(table->model()->index(row, TargetTable::Address));
            return showContextMenu(row, table->viewport()->mapToGlobal(cell.center()));
        }
    }
    return false;
}

bool HistoryViews::showTooltip(const QHelpEvent *event)
{
    const QModelIndex index = table->indexAt(event->pos());
    if (!index.isValid() || index.column() != TargetTable::Latency)
        return false;
    const QString address = TargetTable::cellText(table, index.row(), TargetTable::Address);
    // Lines are put in front one after the other, so the tooltip reads name, resolved address,
    // history from top to bottom.
    QString text = HistoryText::tooltip(store.find(address));
    const QString resolved = resolvedAddress(address);
    if (!resolved.isEmpty())
        text = QStringLiteral("解析为 %1").arg(resolved) + QLatin1Char('\n') + text;
    if (names && !names->description(address).isEmpty())
        text = names->label(address) + QLatin1Char('\n') + text;
    // Given the cell's rectangle, the tooltip hides as the mouse leaves the cell.
    QToolTip::showText(event->globalPos(), text, table->viewport(), table->visualRect(index));
    return true;
}

bool HistoryViews::showContextMenu(int row, const QPoint &globalPosition)
{
    const bool onRow = row >= 0 && row < table->rowCount();
    if (!onRow && !menuExtender)
        return false;
    // popup() returns at once, so the menu must outlive this call; it deletes itself on closing.
    auto *menu = new QMenu(table);
    menu->setObjectName(QStringLiteral("targetContextMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (!onRow) {
        menuExtender(menu, -1);
        menu->popup(globalPosition);
        return true;
    }
    const QString address = TargetTable::cellText(table, row, TargetTable::Address);
    // The address is captured by value, since the row may move or vanish while the menu is open.
    QAction *history = menu->addAction(QStringLiteral("%1 的历史记录…").arg(address), this,
                                       [this, address] { openHistory(address); });
    history->setObjectName(QStringLiteral("historyAction"));
    QAction *heatMap = menu->addAction(QStringLiteral("全部目标的热图…"), this, [this] { openHeatMap(); });
    heatMap->setObjectName(QStringLiteral("heatMapAction"));
    menu->addSeparator();
    QAction *copy = menu->addAction(QStringLiteral("复制地址"), this, [address] {
        QGuiApplication::clipboard()->setText(address);
    });
    copy->setObjectName(QStringLiteral("copyAddressAction"));
    if (menuExtender)
        menuExtender(menu, row);
    menu->popup(globalPosition);
    return true;
}

QStringList HistoryViews::tableAddresses() const
{
    return table ? TargetTable::addresses(table) : QStringList();
}

// Either empty, when there are no names, or one label per address in the same order.
QStringList HistoryViews::tableLabels(const QStringList &addresses) const
{
    if (!names || names->isEmpty())
        return QStringList();
    QStringList labels;
    labels.reserve(addresses.size());
    for (const QString &address : addresses)
        labels.append(names->shortLabel(address));
    return labels;
}

void HistoryViews::labelHistoryWindow(HistoryWindow *shown) const
{
    if (!names)
        return;
    QString label = names->label(shown->address());
    const QString resolved = resolvedAddress(shown->address());
    if (!resolved.isEmpty())
        label += QStringLiteral("（%1）").arg(resolved);
    // The resolved address goes into the label only, not into the file name.
    shown->setLabel(label, names->fileNamePart(shown->address()));
}

void HistoryViews::setAddressOf(AddressOf newAddressOf)
{
    addressOf = std::move(newAddressOf);
}

QString HistoryViews::resolvedAddress(const QString &target) const
{
    return addressOf ? addressOf(target) : QString();
}

void HistoryViews::setNames(const TargetNames *targetNames)
{
    names = targetNames;
}

void HistoryViews::setMenuExtender(MenuExtender extender)
{
    menuExtender = std::move(extender);
}

void HistoryViews::setStoreFile(StoreFile file)
{
    storeFile = std::move(file);
}

void HistoryViews::showNames()
{
    for (const QPointer<HistoryWindow> &shown : qAsConst(historyWindows)) {
        if (shown && !shown->isDeleted())
            labelHistoryWindow(shown);
    }
    if (heatMapWindow) {
        const QStringList addresses = tableAddresses();
        heatMapWindow->refresh(addresses, now(), tableLabels(addresses));
    }
}

void HistoryViews::showOutagePaths(HistoryWindow *shown) const
{
    if (outagePaths)
        shown->setOutagePaths(outagePaths->of(shown->address()));
}

void HistoryViews::setOutageRules(const StateRules &newRules)
{
    // Kept for windows opened later, which get the rules in openHistory().
    rules = newRules;
    // A deleted target's window keeps what it shows.
    for (const QPointer<HistoryWindow> &shown : qAsConst(historyWindows)) {
        if (shown && !shown->isDeleted())
            shown->setOutageRules(rules);
    }
}

void HistoryViews::markUnlistedTargets()
{
    // With the table gone the list is empty, and all windows still open are marked.
    const QStringList listed = tableAddresses();
    const qint64 nowMs = now();
    for (auto entry = historyWindows.cbegin(); entry != historyWindows.cend(); ++entry) {
        HistoryWindow *shown = entry.value();
        if (shown && !shown->isDeleted() && !listed.contains(entry.key())) {
            shown->showHistory(store.find(entry.key()), nowMs);
            shown->markDeleted();
        }
    }
}
