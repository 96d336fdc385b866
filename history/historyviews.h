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
class QMenu;
class TargetNames;
class HistoryWindow;
class QContextMenuEvent;
class QHelpEvent;
class QTableWidget;

// Keeps the sample history of every target and shows it: the latency cell's
// tooltip, the row's context menu, the history windows and the heat map. It
// watches the table through event filters and signals only; the table's
// items and widgets stay as they are.
class HistoryViews : public QObject
{
    Q_OBJECT

public:
    using Clock = std::function<qint64()>;
    // Adds more actions to the table's context menu; row is -1 off the rows.
    using MenuExtender = std::function<void(QMenu *menu, int row)>;

    // The windows it opens belong to window, and close with it.
    HistoryViews(QTableWidget *table, QWidget *window);
    ~HistoryViews() override;

    // A result that reached the window.
    void record(const QString &address, int latency);
    // The address's sample buffer is dropped: its row is gone.
    void drop(const QString &address);

    // Results recorded while a Pause lives are ignored: the window replays
    // samples it already has when the averaging mode changes.
    class Pause
    {
    public:
        explicit Pause(HistoryViews &views) : views(views) { ++views.paused; }
        ~Pause() { --views.paused; }
        Pause(const Pause &) = delete;
        Pause &operator=(const Pause &) = delete;

    private:
        HistoryViews &views;
    };

    const TargetHistories &histories() const { return store; }
    // Milliseconds since the epoch; tests and benchmarks set a clock of their own.
    void setClock(Clock clock);
    qint64 now() const;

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
    // A name changed: the open windows show it at once.
    void showNames();
    // When a target counts as down in the history windows' outages; the
    // default rules until set.
    void setOutageRules(const StateRules &rules);
    const StateRules &outageRules() const { return rules; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QStringList tableAddresses() const;
    QStringList tableLabels(const QStringList &addresses) const;
    void labelHistoryWindow(HistoryWindow *shown) const;
    bool showTooltip(const QHelpEvent *event);
    bool showContextMenu(int row, const QPoint &globalPosition);
    // Marks the windows of addresses that no row carries any more.
    void markUnlistedTargets();
    void keepRefreshing();

    QPointer<QTableWidget> table;
    QPointer<QWidget> window;
    TargetHistories store;
    Clock clock;
    int paused = 0;
    QMap<QString, QPointer<HistoryWindow>> historyWindows;
    QPointer<HeatMapWindow> heatMapWindow;
    QTimer refreshTimer;
    bool listCheckPending = false;
    const TargetNames *names = nullptr;
    MenuExtender menuExtender;
    StateRules rules;
};

#endif // ZENTIRO_HISTORYVIEWS_H
