// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_STOREHEATVIEW_H
#define ZENTIRO_STOREHEATVIEW_H

#include "history/storeheatgrid.h"

#include <QImage>
#include <QStringList>
#include <QWidget>

// The heat map of a far range: one line per target, one cell per minute, as
// the store's roll-up gave it; drawn once per grid that arrives.
class StoreHeatView : public QWidget
{
    Q_OBJECT

public:
    explicit StoreHeatView(QWidget *parent = nullptr);

    // labels: one per row of the grid, or empty for the addresses.
    void setGrid(const StoreHeatGrid &grid, const QStringList &labels = QStringList());
    const StoreHeatGrid &grid() const { return cells; }

    // "label  time  value" for the cell under a point; empty off the cells.
    QString describeAt(const QPoint &point) const;
    QPoint cellCentre(int row, int column) const;
    QSize sizeHint() const override;

    static QRgb colour(int cell);

signals:
    void hovered(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    static QRgb colourOf(int micros);
    int cellWidth() const;
    int rowHeight() const;
    QRect mapRect() const;
    void drawRowLabels(QPainter &painter) const;
    void drawTimeAxis(QPainter &painter) const;

    StoreHeatGrid cells;
    QStringList rowLabels;
    QImage image;
    int labelWidth = 0;
};

#endif // ZENTIRO_STOREHEATVIEW_H
