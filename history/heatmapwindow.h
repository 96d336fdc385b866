// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_HEATMAPWINDOW_H
#define ZENTIRO_HEATMAPWINDOW_H

#include <QStringList>
#include <QWidget>

class HeatMapView;
class StoreHeatView;
class StoreRangeReader;
struct StoreHeatGrid;
class QComboBox;
class QLabel;
class QScrollArea;
class TargetHistories;

// The heat map of all targets with its range choice, colour legend and the
// description of the cell under the mouse.
class HeatMapWindow : public QWidget
{
    Q_OBJECT

public:
    explicit HeatMapWindow(const TargetHistories &histories, QWidget *parent = nullptr);

    HeatMapView *view() const { return map; }
    StoreHeatView *farView() const { return farMap; }
    // With the store on, the ranges beyond the hour kept in memory: read
    // from its file, one cell per minute.
    void setStoreFile(const QString &path);
    void refresh(const QStringList &addresses, qint64 nowMs,
                 const QStringList &labels = QStringList());

private:
    void chooseRange(int index);
    void fitToMap();
    void showInArea(QWidget *shown);
    void readFar();
    void showFar(const StoreHeatGrid &grid);
    int farMinutes() const;

    HeatMapView *map;
    StoreHeatView *farMap;
    StoreRangeReader *reader;
    QString storeFile;
    // What the far range was last read for: read again when either changes.
    qint64 readForMinute = -1;
    QStringList readForRows;
    QComboBox *rangeBox;
    QScrollArea *scrollArea;
    QLabel *hoverLabel;
    QStringList lastAddresses;
    QStringList lastLabels;
    qint64 lastNowMs = 0;
    bool fitted = false;
};

#endif // ZENTIRO_HEATMAPWINDOW_H
