// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_TRACEPATH_H
#define ZENTIRO_TRACEPATH_H

#include <QDateTime>
#include <QString>
#include <QVector>

#include <cstdint>

#include "trace/hopfigures.h"
#include "trace/traceround.h"

// The path a trace found and each hop's figures, built round by round:
// every TTL up to the most until the target answers, then the hops up to
// the target's. Notes when a hop's address or the number of hops changes.
class TracePath
{
public:
    static constexpr int maxHops = 30;

    struct Hop
    {
        std::uint32_t address = 0; // network order; 0 while silent
        QString name;
        HopFigures figures;
    };
    // A hop's address changed (hop > 0), or the number of hops (hop 0).
    struct Change
    {
        QDateTime when;
        int hop = 0;
        std::uint32_t before = 0;
        std::uint32_t after = 0;
        int hopsBefore = 0;
        int hopsAfter = 0;
    };

    void apply(const QVector<TraceRound::Hop> &round, const QDateTime &when);
    // How many TTLs the next round sends.
    int hopsToProbe() const { return reached ? hops.size() : maxHops; }
    bool targetReached() const { return reachedOnce; }
    const QVector<Hop> &path() const { return hops; }
    const QVector<Change> &changes() const { return noted; }
    // Loss at this router only, while later hops answer: the router limits
    // its own answers, which is no loss on the path. A router that never
    // answers is silent, not limiting.
    bool isLimiting(int index) const;
    // The furthest hop that has answered, or -1.
    int lastAnswering() const;
    void setName(std::uint32_t address, const QString &name);

private:
    // How many hops the round shows; notes a change of the count.
    int countOf(const QVector<TraceRound::Hop> &round, const QDateTime &when);
    void resize(int count);

    QVector<Hop> hops;
    QVector<Change> noted;
    bool reached = false;
    bool reachedOnce = false;
};

#endif // ZENTIRO_TRACEPATH_H
