// SPDX-License-Identifier: MIT
#include "trace/tracepath.h"

// Folds each round into a list of hops. apply has countOf decide how long the path now is, resizes
// the list to that, then gives each hop an answer or a loss. The reached flag says whether the
// length is currently known and steers hopsToProbe, while reachedOnce stays set for good.
void TracePath::apply(const QVector<TraceRound::Hop> &round, const QDateTime &when)
{
    const int count = countOf(round, when);
    resize(count);
    for (int i = 0; i < count; ++i) {
        Hop &hop = hops[i];
        if (i >= round.size() || !round[i].answered) {
            hop.figures.addLoss();
            continue;
        }
        const TraceRound::Hop &answer = round[i];
        // A hop's first answer is no change, as its address was still 0.
        if (hop.address != 0 && hop.address != answer.address) {
            Change change;
            change.when = when;
            change.hop = i + 1;
            change.before = hop.address;
            change.after = answer.address;
            noted.append(change);
            // The name belonged to the old address; setName matches by address and can fill in the
            // new one.
            hop.name.clear();
        }
        hop.address = answer.address;
        hop.figures.addAnswer(answer.milliseconds);
    }
}

int TracePath::countOf(const QVector<TraceRound::Hop> &round, const QDateTime &when)
{
    int target = -1;
    int furthest = -1;
    for (int i = 0; i < round.size(); ++i) {
        if (!round[i].answered)
            continue;
        furthest = i;
        // Later TTLs get to the target too: with the target at hop 7, probes 8 to 30 may answer as
        // well, and the count must be 7.
        if (round[i].fromTarget) {
            target = i;
            break;
        }
        // A router that cannot reach the target ends the path there.
        if (round[i].unreachable)
            break;
    }
    const int before = hops.size();
    // Stays so when a reached target is merely silent for a round.
    int count = before;
    if (target >= 0) {
        count = target + 1;
        if (reached && count != before) {
            Change change;
            change.when = when;
            change.hopsBefore = before;
            change.hopsAfter = count;
            noted.append(change);
        }
        reached = reachedOnce = true;
    } else if (reached && furthest == round.size() - 1) {
        // A router where the target was: the path grew; find it again.
        reached = false;
        count = round.size();
    } else if (!reached) {
        // Only grows while the target is unfound: 3 hops before and an answer at index 4 make 5.
        count = qMax(before, furthest + 1);
    }
    return qMax(count, 1);
}

void TracePath::resize(int count)
{
    // Dropped hops lose their figures; one that returns later starts from zero.
    while (hops.size() > count)
        hops.removeLast();
    while (hops.size() < count)
        hops.append(Hop());
}

bool TracePath::isLimiting(int index) const
{
    if (index < 0 || index + 1 >= hops.size())
        return false;
    const HopFigures &figures = hops[index].figures;
    const HopFigures &last = hops.last().figures;
    // Loss of 40% here and 0% at the last hop counts as limiting; 40% at both does not, since the
    // loss carries on to the end.
    return figures.lossPercent() > 0 && figures.received() > 0 && last.received() > 0
        && last.lossPercent() < figures.lossPercent();
}

void TracePath::setName(std::uint32_t address, const QString &name)
{
    for (Hop &hop : hops) {
        if (hop.address == address)
            hop.name = name;
    }
}

int TracePath::lastAnswering() const
{
    for (int i = hops.size() - 1; i >= 0; --i) {
        if (hops[i].figures.received() > 0)
            return i;
    }
    return -1;
}
