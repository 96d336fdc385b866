// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_HEATMAPVIEW_H
#define ZENTIRO_HEATMAPVIEW_H

#include <QImage>
#include <QPixmap>
#include <QStringList>
#include <QWidget>

#include <vector>

class TargetHistories;

// All targets at a glance: one line per row of the target table, in table
// order, one cell per second of the last minutes, the newest on the right.
// The cells live in an image of one pixel each; as time moves on, the image
// and the widget's pixels are scrolled and only the new seconds are computed
// and painted.
class HeatMapView : public QWidget
{
    Q_OBJECT

public:
    explicit HeatMapView(const TargetHistories &histories, QWidget *parent = nullptr);

    void setMinutes(int minutes);
    int minutes() const { return rangeMinutes; }

    // Brings the map up to nowMs for these addresses (table order), each row
    // labelled with its entry of labels (the address where labels is empty).
    void refresh(const QStringList &addresses, qint64 nowMs,
                 const QStringList &labels = QStringList());
    QStringList addresses() const { return rows; }

    // "address  time  value" for the cell under a point; empty off the cells.
    QString describeAt(const QPoint &point) const;
    // Centre of the cell of a row and second, in widget coordinates.
    QPoint cellCentre(int row, qint64 second) const;
    qint64 newestSecond() const { return lastSecond; }

    QSize sizeHint() const override;

signals:
    void hovered(const QString &text);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    int columns() const { return rangeMinutes * 60; }
    int cellWidth() const;
    int rowHeight() const;
    QRect mapRect() const;
    void rebuild();
    void relabel();
    void measureLabels();
    void advance(qint64 nowSecond);
    void computeColumns(int firstColumn, int count);
    QRect labelStrip() const;
    void renderRowLabels();
    void drawRowLabels(QPainter &painter, const QRect &strip) const;
    void drawTimeAxis(QPainter &painter) const;

    const TargetHistories &histories;
    QStringList rows;
    QStringList rowLabels;
    QImage image;
    QPixmap labelPixmap;
    qint64 lastSecond = 0;
    int rangeMinutes;
    int labelWidth = 0;
    std::vector<int> cells;
};

#endif // ZENTIRO_HEATMAPVIEW_H
