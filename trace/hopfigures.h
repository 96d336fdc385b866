// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_HOPFIGURES_H
#define ZENTIRO_HOPFIGURES_H

#include <QVector>

// One hop's figures over a trace: what was sent, what came back and how
// long it took, in milliseconds. Recent samples keep the last minutes for a
// chart; a lost probe is a negative sample there.
class HopFigures
{
public:
    static constexpr int recentCapacity = 300;

    void addAnswer(double milliseconds);
    void addLoss();

    int sent() const { return sentCount; }
    int received() const { return receivedCount; }
    double lossPercent() const;
    double last() const { return lastMs; }
    double mean() const;
    double best() const { return bestMs; }
    double worst() const { return worstMs; }
    // Mean difference between consecutive answers.
    double jitter() const;
    const QVector<double> &recent() const { return samples; }

private:
    void keep(double sample);

    int sentCount = 0;
    int receivedCount = 0;
    double lastMs = 0;
    double sumMs = 0;
    double bestMs = 0;
    double worstMs = 0;
    double jitterSumMs = 0;
    int jitterCount = 0;
    QVector<double> samples;
};

#endif // ZENTIRO_HOPFIGURES_H
