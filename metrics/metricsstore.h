// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_METRICSSTORE_H
#define ZENTIRO_METRICSSTORE_H

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

// The probe results as Prometheus metrics, per target, counted from program
// start: probing stopped and started again carries on the same counters.
// Every member may be called from any thread; each holds the lock only for a
// few field updates, or for one copy of the table when scraped.
class MetricsStore
{
public:
    // Upper bounds of the round-trip histogram in seconds: 30 equal steps on a
    // log scale from 0.1 ms to 2 s (each about 1.39 times the last), rounded
    // to three digits. Fine enough that a quantile interpolated in its bucket
    // stays within a few milliseconds at LAN round trips.
    static constexpr std::size_t rttBucketCount = 31;
    static const std::array<double, rttBucketCount> &rttBucketBounds();
    // The bounds as written in the le label, e.g. "0.0001".
    static const std::array<const char *, rttBucketCount> &rttBucketLabels();

    // A label value's length at most, in characters (a surrogate pair is
    // one): a name pasted by mistake must not make every series that large.
    static constexpr int maxLabelCharacters = 256;

    // What build_info says about this program.
    static QString programVersion();

    MetricsStore() = default;
    MetricsStore(const MetricsStore &) = delete;
    MetricsStore &operator=(const MetricsStore &) = delete;

    // One probe's outcome: latencyMs >= 0 answered after that many whole
    // milliseconds, negative lost.
    void recordResult(const QString &target, int latencyMs);
    // The same with the round trip in seconds at finer resolution; negative is lost.
    void recordResultSeconds(const QString &target, double seconds);
    // The name label of the target's series; empty when it has none.
    void setName(const QString &target, const QString &name);
    // A target written as a host name: its series carry the address it
    // resolved to as an ip label (empty while it resolves to none), and
    // zentiro_target_resolved says whether it does, once it was looked up.
    void setAddress(const QString &target, const QString &ip, bool lookedUp = true);
    // 1 up, 0 down, anything else unknown: no zentiro_target_up series then.
    void setUp(const QString &target, int up);
    // Drops every series of a target that is no longer in the table.
    void removeTarget(const QString &target);
    // How many targets of the list get no probes; zentiro_targets_unprobed
    // is written once this is set.
    void setUnprobed(int count);

    // The text format 0.0.4 (openMetrics false) or OpenMetrics 1.0.0.
    QByteArray exposition(bool openMetrics = false) const;

    struct Series
    {
        QString name;
        std::uint64_t probes = 0;
        std::uint64_t replies = 0;
        // Observations per bucket, not cumulative; above the last bound they
        // are only in replies.
        std::array<std::uint64_t, rttBucketCount> buckets{};

        double rttSum = 0.0;
        int up = -1;
        // Only for targets written as names: -1 for an address, 2 before
        // the first lookup's answer.
        int resolved = -1;
        QString ip;
    };

    // A target's series, made if missing. It stays where it is until the
    // target is removed, so a caller that keeps it counts each result
    // without a look-up.
    Series *series(const QString &target);
    // A result counted into a series series() gave, with the up value.
    void recordResult(Series *entry, int latencyMs, int up);
    // The same with the round trip in seconds at finer resolution.
    void recordResultSeconds(Series *entry, double seconds, int up);

private:
    // A probe's outcome in its series; seconds negative for a lost reply.
    static void count(Series &entry, double seconds);
    static void countMilliseconds(Series &entry, int latencyMs);
    static std::size_t bucketOf(double seconds);
    static void countReply(Series &entry, double seconds, std::size_t bucket);

    struct Entry
    {
        QByteArray labels; // target="...",name="..."
        Series values;
    };
    static void writeCounters(QByteArray &out, const std::vector<Entry> &entries, bool openMetrics);
    static void writeHistogram(QByteArray &out, const std::vector<Entry> &entries);
    static void writeUp(QByteArray &out, const std::vector<Entry> &entries);
    static void writeResolved(QByteArray &out, const std::vector<Entry> &entries);
    static void writeBuildInfo(QByteArray &out);
    static void writeUnprobed(QByteArray &out, int count);

    mutable QMutex mutex;
    // Hashed for the look-up; a scrape sorts its copy. Node-based, so that
    // a series stays where it is while others come and go.
    struct TargetHash
    {
        std::size_t operator()(const QString &target) const { return qHash(target); }
    };
    std::unordered_map<QString, Series, TargetHash> table;
    int unprobed = -1; // not set
};

#endif // ZENTIRO_METRICSSTORE_H
