// SPDX-License-Identifier: MIT
#include "trace/tracewindow.h"

#include <QHeaderView>
#include <QHostAddress>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QtEndian>

#include "probe/icmp/traceplatform.h"
#include "trace/hopchart.h"
#include "trace/tracesession.h"

namespace {

// Shows a running trace as a table of hops, a list of path changes and a status line. The widgets
// are built before the session is connected and started, because showPath() uses all of them. From
// then on each updated() signal leads to showPath(), which fits the rows to the path, refills them
// through setCell() and appends new path changes. Nothing is cached here: the figures are read
// from the session each time.
constexpr int figureDecimals = 2;
constexpr int initialWidth = 1000;
constexpr int initialHeight = 600;
constexpr int changesHeight = 120;
// Room around a cell's text, as the style's own margins leave.
constexpr int cellPadding = 12;

QString figure(double value)
{
    return QString::number(value, 'f', figureDecimals);
}

// Hop 0 marks a change in the path's length, any other number the hop whose address changed. Going
// from 8 hops to 9 reads "跳数 8 → 9".
QString changeText(const TracePath::Change &change)
{
    const QString when = change.when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (change.hop == 0)
        return QStringLiteral("%1  跳数 %2 → %3").arg(when).arg(change.hopsBefore).arg(change.hopsAfter);
    return QStringLiteral("%1  第 %2 跳 %3 → %4")
        .arg(when)
        .arg(change.hop)
        .arg(TraceSession::addressText(change.before), TraceSession::addressText(change.after));
}

} // namespace

// Qt::Window gives it a frame of its own even with a parent, which still owns it. The session is a
// child, so closing the window destroys it and thereby stops the trace.
TraceWindow::TraceWindow(std::uint32_t address, QWidget *parent)
    : QWidget(parent, Qt::Window), trace(new TraceSession(address, icmp::TracePlatform::system(), this))
{
    setObjectName(QStringLiteral("traceWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("路由跟踪 - %1").arg(TraceSession::addressText(address)));
    build();
    connect(trace, &TraceSession::updated, this, &TraceWindow::showPath);
    connect(trace, &TraceSession::failed, status, &QLabel::setText);
    trace->start();
}

TraceWindow::~TraceWindow() = default;

void TraceWindow::addMenuAction(QMenu *menu, const QString &address, QWidget *owner)
{
    QAction *action = menu->addAction(QStringLiteral("路由跟踪…"));
    action->setObjectName(QStringLiteral("traceRouteAction"));
    QHostAddress target;
    const bool valid = target.setAddress(address.trimmed())
        && target.protocol() == QAbstractSocket::IPv4Protocol;
    action->setEnabled(valid);
    if (!valid)
        return;
    // toIPv4Address() gives host order, but the session and the probes work in network order.
    const std::uint32_t networkOrder = qToBigEndian(target.toIPv4Address());
    // With `owner` as context the connection goes when it does, so the captured pointer is not
    // used after that. Each trigger opens another window with its own trace.
    QObject::connect(action, &QAction::triggered, owner, [owner, networkOrder] {
        auto *window = new TraceWindow(networkOrder, owner);
        window->show();
    });
}

void TraceWindow::build()
{
    auto *layout = new QVBoxLayout(this);
    table = new QTableWidget(0, ColumnCount, this);
    table->setObjectName(QStringLiteral("traceHops"));
    // The captions must follow the order of the Column enum, since cells are filled by its values.
    table->setHorizontalHeaderLabels({ QStringLiteral("跳"), QStringLiteral("地址"), QStringLiteral("名称"),
                                       QStringLiteral("已发送"), QStringLiteral("丢包%"),
                                       QStringLiteral("最新"), QStringLiteral("平均"), QStringLiteral("最好"),
                                       QStringLiteral("最差"), QStringLiteral("抖动"), QStringLiteral("备注"),
                                       QStringLiteral("最近几分钟") });
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    // Comes after the captions are set, because it measures their header items.
    sizeColumns();
    layout->addWidget(table);
    layout->addWidget(new QLabel(QStringLiteral("路径变化"), this));
    changes = new QListWidget(this);
    changes->setObjectName(QStringLiteral("tracePathChanges"));
    changes->setMaximumHeight(changesHeight);
    layout->addWidget(changes);
    status = new QLabel(this);
    status->setObjectName(QStringLiteral("traceStatus"));
    layout->addWidget(status);
    resize(initialWidth, initialHeight);
}

// The columns grow to the widest text they have shown, as sizing them to
// their contents would, but by measuring only a changed cell's new text, not
// every cell of the table whenever one changes.
void TraceWindow::sizeColumns()
{
    QHeaderView *header = table->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    // Must follow the call for all sections, which would otherwise set this column back to
    // Interactive.
    header->setSectionResizeMode(Chart, QHeaderView::Stretch);
    const QFontMetrics captions = header->fontMetrics();
    // Stops before Chart, which takes the remaining width. This relies on Chart being the last
    // real column of the enum.
    for (int column = 0; column < Chart; ++column)
        header->resizeSection(column, captions.horizontalAdvance(table->horizontalHeaderItem(column)->text())
                                          + cellPadding);
}

// Only ever grows a column: text 50 pixels wide wants 62, so a section of 60 is widened and one of
// 70 is left alone.
void TraceWindow::widen(int column, const QString &text)
{
    const int wanted = table->fontMetrics().horizontalAdvance(text) + cellPadding;
    if (wanted > table->horizontalHeader()->sectionSize(column))
        table->horizontalHeader()->resizeSection(column, wanted);
}

void TraceWindow::showPath()
{
    const int hops = trace->path().path().size();
    // Shrinking drops the surplus rows with their items and charts. Growing from 8 to 10 leaves
    // rows 8 and 9 without a chart, and only those get one; the table owns it.
    if (table->rowCount() != hops) {
        table->setRowCount(hops);
        for (int row = 0; row < hops; ++row) {
            if (!table->cellWidget(row, Chart))
                table->setCellWidget(row, Chart, new HopChart(table));
        }
    }
    for (int row = 0; row < hops; ++row)
        showHop(row);
    showChanges();
    status->setText(trace->path().targetReached() ? QStringLiteral("第 %1 轮").arg(trace->rounds())
                                                  : QStringLiteral("第 %1 轮，尚未到达目标").arg(trace->rounds()));
}

void TraceWindow::showHop(int row)
{
    const TracePath::Hop &hop = trace->path().path().at(row);
    const HopFigures &f = hop.figures;
    // Without an answer there is no time to show, so these cells stay blank instead of giving a
    // figure that looks measured. Sent and loss are shown regardless.
    const bool answered = f.received() > 0;
    setCell(row, Hop, QString::number(row + 1));
    setCell(row, Address, hop.address == 0 ? QStringLiteral("*") : TraceSession::addressText(hop.address));
    setCell(row, Name, hop.name);
    setCell(row, Sent, QString::number(f.sent()));
    setCell(row, Loss, QString::number(f.lossPercent(), 'f', 1));
    setCell(row, Last, answered ? figure(f.last()) : QString());
    setCell(row, Mean, answered ? figure(f.mean()) : QString());
    setCell(row, Best, answered ? figure(f.best()) : QString());
    setCell(row, Worst, answered ? figure(f.worst()) : QString());
    setCell(row, Jitter, answered ? figure(f.jitter()) : QString());
    // The loss of a router limiting its own answers is none of the path's.
    setCell(row, Note, trace->path().isLimiting(row) ? QStringLiteral("限速，非路径丢包") : QString());
    if (auto *chart = qobject_cast<HopChart *>(table->cellWidget(row, Chart)))
        chart->setSamples(f.recent());
}

void TraceWindow::showChanges()
{
    const QVector<TracePath::Change> &noted = trace->path().changes();
    // The list's own length marks where to go on: with 3 entries shown and 5 noted, indices 3 and
    // 4 are added. This holds only while changes are appended and none is removed.
    for (int i = changes->count(); i < noted.size(); ++i)
        changes->addItem(changeText(noted[i]));
}

void TraceWindow::setCell(int row, int column, const QString &text)
{
    // Items are made on first use, so a new row needs no preparation.
    QTableWidgetItem *item = table->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        table->setItem(row, column, item);
    }
    // Most updates leave many cells as they were; returning here saves both the repaint and the
    // measuring in widen().
    if (item->text() == text)
        return;
    item->setText(text);
    widen(column, text);
}
