// SPDX-License-Identifier: MIT
#include "history/heatmapwindow.h"

#include "history/heatmapview.h"
#include "history/latencycolours.h"
#include "history/storeheatview.h"
#include "history/storerangereader.h"
#include "store/minuteaggregate.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>
#include <iterator>

namespace {
// Shows one of two maps in a single scroll area: the per-second map fed from memory for ranges up
// to an hour, and the store's map for longer ones. refresh() remembers its arguments, then either
// passes them to the near map or, in a far range, starts a read when the minute or the rows have
// changed. The result comes back by signal to showFar(). chooseRange() swaps the maps and uses the
// remembered arguments to bring the chosen one up to date at once.
constexpr int rangeMinutes[] = {5, 10, 30, 60};
// An index into rangeMinutes, so the window opens with 10 minutes.
constexpr int defaultRange = 1;
// Beyond the hour in memory, from the store: 6 h, 24 h, 7 days.
constexpr int farRangeMinutes[] = {6 * 60, 24 * 60, 7 * 24 * 60};
// The longest range served from memory; a larger choice in the box means a far range.
constexpr int nearestMinutes = 60;
constexpr int legendBarWidth = 240;
constexpr int legendBarHeight = 12;
constexpr int legendHeight = 32;
constexpr int swatchWidth = 14;
constexpr int legendPadding = 12;
// Room right of the bar for "ms" and the two swatches with their texts.
constexpr int legendTextRoom = 260;
constexpr int textGap = 4;
constexpr int unitGap = 8;
constexpr int lostSwatchAt = 50;     // right of the bar
constexpr int noSampleSwatchAt = 130;
constexpr int markLength = 3;
constexpr int markLabelWidth = 40;
constexpr int hoverLabelWidth = 260;

void drawSwatch(QPainter &painter, int x, QRgb colour, const QString &text)
{
    painter.fillRect(QRect(x, 0, swatchWidth, legendBarHeight), QColor(colour));
    painter.drawRect(QRect(x, 0, swatchWidth, legendBarHeight));
    // drawText() with a point takes the baseline, so the text stands on the lower edge of the
    // swatch.
    painter.drawText(x + swatchWidth + textGap, legendBarHeight, text);
}

// The scale with marks at 0, 1, 10, 100 and 1000 ms, then the two colours
// that lie outside it.
QPixmap legendPixmap(const QFont &font, const QColor &text)
{
    QPixmap pixmap(legendPadding + legendBarWidth + legendTextRoom, legendHeight);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setFont(font);
    painter.translate(legendPadding, 0);
    for (int x = 0; x < legendBarWidth; ++x) {
        // Divided by the width less one, so the first pixel is position 0 and the last, 239 / 239,
        // exactly 1.
        const double position = double(x) / (legendBarWidth - 1);
        painter.fillRect(QRect(x, 0, 1, legendBarHeight), QColor(LatencyColours::atPosition(position)));
    }
    painter.setPen(text);
    for (const int mark : {0, 1, 10, 100, 1000}) {
        // The marks use the same mapping from position to pixel as the bar, so each stands under
        // its own colour.
        const int x = int(std::lround(LatencyColours::position(mark) * (legendBarWidth - 1)));
        painter.drawLine(x, legendBarHeight, x, legendBarHeight + markLength);
        const QString label = QStringLiteral("%1").arg(mark);
        const QRect box(x - markLabelWidth / 2, legendBarHeight + markLength, markLabelWidth,
                        legendHeight - legendBarHeight - markLength);
        painter.drawText(box, Qt::AlignHCenter | Qt::AlignTop, label);
    }
    painter.drawText(legendBarWidth + unitGap, legendBarHeight, QStringLiteral("ms"));
    drawSwatch(painter, legendBarWidth + lostSwatchAt, LatencyColours::lost(), QStringLiteral("丢失"));
    drawSwatch(painter, legendBarWidth + noSampleSwatchAt, LatencyColours::noSample(), QStringLiteral("无样本"));
    return pixmap;
}
} // namespace

HeatMapWindow::HeatMapWindow(const TargetHistories &histories, QWidget *parent)
    : QWidget(parent, Qt::Window),
      map(new HeatMapView(histories)),
      farMap(new StoreHeatView(this)),
      reader(new StoreRangeReader(this)),
      rangeBox(new QComboBox(this)),
      scrollArea(new QScrollArea(this)),
      hoverLabel(new QLabel(this))
{
    setObjectName(QStringLiteral("heatMapWindow"));
    // The window deletes itself when closed, so a pointer kept elsewhere does not outlive the
    // closing.
    setAttribute(Qt::WA_DeleteOnClose);
    // An open heat map alone does not keep the application running.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(QStringLiteral("热图 - 全部目标"));
    rangeBox->setObjectName(QStringLiteral("heatMapRangeComboBox"));
    for (const int minutes : rangeMinutes)
        rangeBox->addItem(QStringLiteral("%1 分钟").arg(minutes), minutes);
    // Set before currentIndexChanged is connected, so chooseRange() does not run here and the map
    // is given its minutes directly.
    rangeBox->setCurrentIndex(defaultRange);
    map->setMinutes(rangeMinutes[defaultRange]);
    hoverLabel->setObjectName(QStringLiteral("hoverLabel"));
    hoverLabel->setMinimumWidth(hoverLabelWidth);
    // The scroll area takes ownership of the map, which was created without a parent.
    scrollArea->setWidget(map);
    scrollArea->setBackgroundRole(QPalette::Window);

    auto *legend = new QLabel(this);
    legend->setPixmap(legendPixmap(font(), palette().color(QPalette::WindowText)));
    auto *controls = new QHBoxLayout;
    controls->addWidget(new QLabel(QStringLiteral("时间范围"), this));
    controls->addWidget(rangeBox);
    controls->addSpacing(16);
    controls->addWidget(legend);
    controls->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    layout->addWidget(scrollArea, 1);
    layout->addWidget(hoverLabel);

    connect(rangeBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &HeatMapWindow::chooseRange);
    connect(map, &HeatMapView::hovered, hoverLabel, &QLabel::setText);
    farMap->hide();
    connect(farMap, &StoreHeatView::hovered, hoverLabel, &QLabel::setText);
    connect(reader, &StoreRangeReader::heatArrived, this, &HeatMapWindow::showFar);
    // The newest seconds are on the right; show them whenever the map changes size.
    QScrollBar *bar = scrollArea->horizontalScrollBar();
    connect(bar, &QScrollBar::rangeChanged, bar, [bar](int, int maximum) { bar->setValue(maximum); });
    // The row labels keep to the left edge of what is in sight.
    connect(bar, &QScrollBar::valueChanged, map, [this] { map->update(); });
    resize(860, 760);
}

void HeatMapWindow::refresh(const QStringList &addresses, qint64 nowMs, const QStringList &labels)
{
    // Kept in both modes: readFar() and a later switch back to a near range work from these.
    lastAddresses = addresses;
    lastLabels = labels;
    lastNowMs = nowMs;
    if (farMinutes() > 0) {
        // A far range follows the clock a minute at a time.
        if (nowMs / MinuteAggregate::minuteMs != readForMinute || addresses != readForRows)
            readFar();
        return;
    }
    map->refresh(addresses, nowMs, labels);
    // Only the first refresh in a near range fits the window, as the map has its real size by
    // then. Later ones leave the user's own size alone.
    if (!fitted) {
        fitted = true;
        fitToMap();
    }
}

void HeatMapWindow::fitToMap()
{
    // Room for the whole map where the screen allows, so that neither the
    // row labels nor the newest seconds start out of sight.
    layout()->activate();
    const QSize around = size() - scrollArea->viewport()->size();
    QSize wanted = map->sizeHint() + around;
    // At most nine tenths of the screen's free area; a larger map is scrolled.
    if (const QScreen *shownOn = screen())
        wanted = wanted.boundedTo(shownOn->availableGeometry().size() * 9 / 10);
    resize(wanted.expandedTo(minimumSizeHint()));
}

void HeatMapWindow::setStoreFile(const QString &path)
{
    storeFile = path;
    // A box with more than the near entries already has the far ones, so another call only
    // replaces the path and adds no duplicates.
    if (storeFile.isEmpty() || rangeBox->count() > int(std::size(rangeMinutes)))
        return;
    rangeBox->addItem(QStringLiteral("6 小时"), farRangeMinutes[0]);
    rangeBox->addItem(QStringLiteral("24 小时"), farRangeMinutes[1]);
    rangeBox->addItem(QStringLiteral("7 天"), farRangeMinutes[2]);
}

// The chosen range in minutes if it is a far one, otherwise 0, which refresh() takes as the sign
// to use the near map.
int HeatMapWindow::farMinutes() const
{
    const int minutes = rangeBox->currentData().toInt();
    return minutes > nearestMinutes ? minutes : 0;
}

void HeatMapWindow::chooseRange(int index)
{
    const int minutes = rangeBox->itemData(index).toInt();
    if (minutes > nearestMinutes) {
        showInArea(farMap);
        readFar();
        return;
    }
    // A far read still under way is no longer wanted once a near range is chosen.
    reader->cancel();
    showInArea(map);
    map->setMinutes(minutes);
    // The near map gets no refresh while a far range is shown, so it has to catch up with the
    // latest time and rows here.
    map->refresh(lastAddresses, lastNowMs, lastLabels);
}

void HeatMapWindow::showInArea(QWidget *shown)
{
    if (scrollArea->widget() == shown)
        return;
    // setWidget() deletes the widget it replaces. Taking the old map out first and giving it back
    // to this window keeps it alive for the next switch.
    QWidget *hidden = scrollArea->takeWidget();
    hidden->setParent(this);
    hidden->hide();
    scrollArea->setWidget(shown);
    // A widget added to a scroll area that is already visible stays hidden until it is shown
    // explicitly.
    shown->show();
}

// The minutes up to the current one, read off the GUI thread.
void HeatMapWindow::readFar()
{
    const int minutes = farMinutes();
    // Noted before the read starts, so the refreshes that follow within the same minute do not
    // start it again.
    readForMinute = lastNowMs / MinuteAggregate::minuteMs;
    readForRows = lastAddresses;
    // The current minute counts as the last of the range: in minute 1000, a range of 360 starts at
    // minute 641.
    const qint64 fromMs = (readForMinute + 1 - minutes) * MinuteAggregate::minuteMs;
    if (farMap->grid().isEmpty())
        hoverLabel->setText(QStringLiteral("正在读取长期历史…"));
    reader->readHeat(storeFile, lastAddresses, fromMs, minutes);
}

void HeatMapWindow::showFar(const StoreHeatGrid &grid)
{
    const bool first = farMap->grid().isEmpty();
    // The rows may have changed while the read was running; labels are passed only if they still
    // belong to the grid's rows.
    farMap->setGrid(grid, grid.rows == lastAddresses ? lastLabels : QStringList());
    // Removes the reading message after the first grid; later ones leave the hover text as it is.
    if (first)
        hoverLabel->clear();
}
