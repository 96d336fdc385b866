// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_HOPCHART_H
#define ZENTIRO_HOPCHART_H

#include <QVector>
#include <QWidget>

// A hop's last minutes in a table cell: one bar per round, as high as its
// latency against the slowest shown, a red mark where the probe was lost.
class HopChart : public QWidget
{
    Q_OBJECT

public:
    explicit HopChart(QWidget *parent = nullptr);

    void setSamples(const QVector<double> &samples);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVector<double> shown;
};

#endif // ZENTIRO_HOPCHART_H
