// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_HEATMAPWINDOW_H
#define ZENTIRO_HEATMAPWINDOW_H

#include <QStringList>
#include <QWidget>

class HeatMapView;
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
    void refresh(const QStringList &addresses, qint64 nowMs,
                 const QStringList &labels = QStringList());

private:
    void chooseRange(int index);
    void fitToMap();

    HeatMapView *map;
    QComboBox *rangeBox;
    QScrollArea *scrollArea;
    QLabel *hoverLabel;
    QStringList lastAddresses;
    QStringList lastLabels;
    qint64 lastNowMs = 0;
    bool fitted = false;
};

#endif // ZENTIRO_HEATMAPWINDOW_H
