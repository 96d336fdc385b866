// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_HISTORYVIEWS_H
#define ZENTIRO_HISTORYVIEWS_H

#include "alerts/targetstate.h"
#include "history/targethistories.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

class HeatMapWindow;
class OutagePaths;
class QMenu;
class TargetNames;
class HistoryWindow;
class QContextMenuEvent;
class QHelpEvent;
class QTableWidget;

// Shows the sample history of every target: the latency cell's tooltip, the
// row's context menu, the history windows and the heat map. It watches the
// table through event filters only; the table's items and widgets stay as
// they are, and the histories' owner tells it of dropped ones.
class HistoryViews : public QObject
{
    Q_OBJECT

public:
    using Clock = std::function<qint64()>;
    // Adds more actions to the table's context menu; row is -1 off the rows.
    using MenuExtender = std::function<void(QMenu *menu, int row)>;
    // The address a target written as a name was last found at; empty else.
    using AddressOf = std::function<QString(const QString &target)>;
    // The store's file the history windows read far ranges from; empty while off.
    using StoreFile = std::function<QString()>;

    // The windows it opens belong to window, and close with it; they show
    // the histories of store at the times clock gives.
    HistoryViews(QTableWidget *table, QWidget *window, const TargetHistories &store, Clock clock);
    ~HistoryViews() override;

    // The address's history is about to be dropped: its row is gone, and its
    // window keeps what it shows.
    void markDropped(const QString &address);
    // The targets changed: the windows of addresses no row carries are marked.
    void markUnlistedTargets();

    const TargetHistories &histories() const { return store; }
    qint64 now() const { return clock(); }

    HistoryWindow *openHistory(const QString &address);
    HeatMapWindow *openHeatMap();
    // The open history window of an address, or null.
    HistoryWindow *historyWindow(const QString &address) const;
    HeatMapWindow *heatMap() const;

    // Brings the open windows up to date; a timer calls it every second.
    void refresh();

    // Where the names of targets come from; none by default.
    void setNames(const TargetNames *names);
    void setMenuExtender(MenuExtender extender);
    // The tooltip and the history windows show a name's address.
    void setAddressOf(AddressOf addressOf);
    void setStoreFile(StoreFile file);
    // A name changed: the open windows show it at once.
    void showNames();
    // When a target counts as down in the history windows' outages; the
    // default rules until set.
    void setOutageRules(const StateRules &rules);
    const StateRules &outageRules() const { return rules; }
    // Where the outages' traced paths come from; none by default.
    void setOutagePaths(const OutagePaths *paths) { outagePaths = paths; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QStringList tableAddresses() const;
    QStringList tableLabels(const QStringList &addresses) const;
    void labelHistoryWindow(HistoryWindow *shown) const;
    void showOutagePaths(HistoryWindow *shown) const;
    QString resolvedAddress(const QString &target) const;
    bool showTooltip(const QHelpEvent *event);
    bool showContextMenu(int row, const QPoint &globalPosition);
    void keepRefreshing();

    QPointer<QTableWidget> table;
    QPointer<QWidget> window;
    const TargetHistories &store;
    Clock clock;
    QMap<QString, QPointer<HistoryWindow>> historyWindows;
    QPointer<HeatMapWindow> heatMapWindow;
    QTimer refreshTimer;
    const TargetNames *names = nullptr;
    MenuExtender menuExtender;
    AddressOf addressOf;
    StoreFile storeFile;
    StateRules rules;
    const OutagePaths *outagePaths = nullptr;
};

#endif // ZENTIRO_HISTORYVIEWS_H
