// SPDX-License-Identifier: MIT
#include "metrics/metricsstore.h"

#include <QLocale>
#include <QMutexLocker>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// Counts probe outcomes per target and renders the counts as Prometheus or OpenMetrics text. The
// recording methods take the mutex, find or create the target's Series and pass the outcome down
// to countReply(), or stop in count() when the probe was lost. The private counting helpers take
// no lock themselves, so a new caller must already hold it. exposition() copies the table under
// the same mutex, then sorts the copy, builds each target's labels and lets the write functions
// append one family after another.
constexpr double millisecondsPerSecond = 1000.0;

// 1 up, 0 down; anything else is unknown, -1.
int knownUp(int up)
{
    return (up == 0 || up == 1) ? up : -1;
}
// Room for one target's lines in every family, so the text grows rarely.
constexpr int bytesPerTarget = 2400;

struct Family
{
    // Stands here without _total, which writeHeader() adds where needed. The write functions spell
    // the full sample names out again, so a renamed family has to change in both places.
    const char *name;
    const char *type;
    const char *help;
};

constexpr Family probesFamily{"zentiro_probes", "counter", "Echo requests sent to the target."};
constexpr Family repliesFamily{"zentiro_replies", "counter", "Echo replies received from the target in time."};
constexpr Family rttFamily{"zentiro_rtt_seconds", "histogram", "Round-trip time of answered echo requests."};
constexpr Family upFamily{"zentiro_target_up", "gauge", "1 when the target answered its last probes, 0 when it did not."};
constexpr Family resolvedFamily{"zentiro_target_resolved", "gauge",
                                 "1 when the target's host name resolves to an address, 0 when it does not."};
constexpr Family unprobedFamily{"zentiro_targets_unprobed", "gauge",
                                 "Targets of the list that get no probes: no thread or descriptor was left for them."};
constexpr Family buildFamily{"zentiro_build_info", "gauge", "Always 1; the labels name the program's and the toolkit's versions."};

// The first maxLabelCharacters characters, a surrogate pair kept whole.
QString capped(const QString &value)
{
    constexpr int maxLabelCharacters = MetricsStore::maxLabelCharacters;
    // size() counts UTF-16 units, and a text never has more characters than units, so a value this
    // short needs no walk.
    if (value.size() <= maxLabelCharacters)
        return value;
    int end = 0;
    // Each pass takes one character of one or two units: 300 surrogate pairs, 600 units, are cut
    // after 256 pairs at end = 512. A surrogate without its partner counts as a character by
    // itself.
    for (int characters = 0; end < value.size() && characters < maxLabelCharacters; ++characters) {
        const bool pair = value.at(end).isHighSurrogate() && end + 1 < value.size()
                          && value.at(end + 1).isLowSurrogate();
        end += pair ? 2 : 1;
    }
    return value.left(end);
}

// Cuts first and escapes afterwards, so the cut cannot split an escape, but the result may be
// longer than the limit. Going byte by byte is sound because UTF-8 uses no ASCII byte inside a
// multi-byte character. A name such as a"b becomes a\"b.
QByteArray escapedLabel(const QString &value)
{
    QByteArray text = capped(value).toUtf8();
    if (!text.contains('\\') && !text.contains('"') && !text.contains('\n'))
        return text;
    QByteArray escaped;
    escaped.reserve(text.size() + 8);
    for (char c : std::as_const(text)) {
        if (c == '\\')
            escaped += "\\\\";
        else if (c == '"')
            escaped += "\\\"";
        else if (c == '\n')
            escaped += "\\n";
        else
            escaped += c;
    }
    return escaped;
}

QByteArray number(double value)
{
    // The shortest digits that read back as the same double. QString::number ignores the user's
    // locale, so the decimal separator stays a point, as the format demands.
    return QString::number(value, 'g', QLocale::FloatingPointShortest).toLatin1();
}

// Writes HELP and TYPE. OpenMetrics names a counter family without _total.
void writeHeader(QByteArray &out, const Family &family, bool counterTotal, bool openMetrics)
{
    // For the probes counter the text format announces zentiro_probes_total and OpenMetrics
    // zentiro_probes, while the sample lines carry _total in both.
    QByteArray name = family.name;
    if (counterTotal && !openMetrics)
        name += "_total";
    out += "# HELP " + name + ' ' + family.help + '\n';
    out += "# TYPE " + name + ' ' + family.type + '\n';
}

} // namespace

const std::array<double, MetricsStore::rttBucketCount> &MetricsStore::rttBucketBounds()
{
    // Must stay in ascending order, because bucketOf() does a binary search here. Position i
    // belongs to position i of rttBucketLabels() and of Series::buckets.
    static const std::array<double, rttBucketCount> bounds{
        0.0001, 0.000139, 0.000194, 0.000269, 0.000375, 0.000521, 0.000725, 0.00101,
        0.0014, 0.00195, 0.00271, 0.00378, 0.00525, 0.00731, 0.0102, 0.0141,
        0.0197, 0.0274, 0.0381, 0.053, 0.0737, 0.102, 0.143, 0.198,
        0.276, 0.384, 0.534, 0.743, 1.03, 1.44, 2.0};
    return bounds;
}

const std::array<const char *, MetricsStore::rttBucketCount> &MetricsStore::rttBucketLabels()
{
    // The same values as rttBucketBounds() in the same order. A bound changed there alone would
    // put counts under a wrong le label.
    static const std::array<const char *, rttBucketCount> labels{
        "0.0001", "0.000139", "0.000194", "0.000269", "0.000375", "0.000521", "0.000725", "0.00101",
        "0.0014", "0.00195", "0.00271", "0.00378", "0.00525", "0.00731", "0.0102", "0.0141",
        "0.0197", "0.0274", "0.0381", "0.053", "0.0737", "0.102", "0.143", "0.198",
        "0.276", "0.384", "0.534", "0.743", "1.03", "1.44", "2"};
    return labels;
}

QString MetricsStore::programVersion()
{
    return QStringLiteral(ZENTIRO_VERSION);
}

void MetricsStore::recordResult(const QString &target, int latencyMs)
{
    QMutexLocker locker(&mutex);
    // The look-up creates the series when the target is new. The up value is left as it was,
    // unlike in the overloads that take a Series.
    countMilliseconds(table[target], latencyMs);
}

MetricsStore::Series *MetricsStore::series(const QString &target)
{
    QMutexLocker locker(&mutex);
    // The pointer is used after this lock is released, so its fields should only be changed
    // through the recordResult overloads, which lock again.
    return &table[target];
}

// entry is dereferenced unchecked, so it must be a pointer from series() whose target has not been
// removed since. State and counters change under one lock, so a scrape sees both or neither.
void MetricsStore::recordResult(Series *entry, int latencyMs, int up)
{
    QMutexLocker locker(&mutex);
    entry->up = knownUp(up);
    countMilliseconds(*entry, latencyMs);
}

void MetricsStore::recordResultSeconds(Series *entry, double seconds, int up)
{
    QMutexLocker locker(&mutex);
    entry->up = knownUp(up);
    count(*entry, seconds);
}

void MetricsStore::recordResultSeconds(const QString &target, double seconds)
{
    QMutexLocker locker(&mutex);
    count(table[target], seconds);
}

// The index of the first bound not below seconds (le means "less or
// equal"); the number of bounds when it is above them all.
std::size_t MetricsStore::bucketOf(double seconds)
{
    const auto &bounds = rttBucketBounds();
    // For 0.012 s the first bound not below it is 0.0141, which gives index 15. A value of 2.5 s
    // passes all the bounds and gives 31, one past the last bucket.
    return std::size_t(std::lower_bound(bounds.begin(), bounds.end(), seconds) - bounds.begin());
}

void MetricsStore::count(Series &entry, double seconds)
{
    // A lost probe raises probes alone, so probes minus replies is the number lost. Zero seconds
    // is an answer and lands in the first bucket.
    if (seconds < 0) {
        ++entry.probes;
        return;
    }
    countReply(entry, seconds, bucketOf(seconds));
}

void MetricsStore::countReply(Series &entry, double seconds, std::size_t bucket)
{
    ++entry.probes;
    ++entry.replies;
    entry.rttSum += seconds;
    // An index of 31 means slower than the last bound. Such a reply is still in replies and
    // rttSum, and shows up in the +Inf bucket.
    if (bucket < entry.buckets.size())
        ++entry.buckets[bucket];
}

// Whole milliseconds up to the last bound find their bucket in a table made
// once, so that a result costs no search.
void MetricsStore::countMilliseconds(Series &entry, int latencyMs)
{
    constexpr int tabledMs = 2000; // the last bound, 2 s
    // Built on the first call by bucketOf() itself, so both ways agree on every whole millisecond.
    // The largest index, 30 at 2000 ms, fits easily in a byte.
    static const std::array<std::uint8_t, tabledMs + 1> bucketOfMs = [] {
        std::array<std::uint8_t, tabledMs + 1> buckets{};
        for (int ms = 0; ms <= tabledMs; ++ms)
            buckets[std::size_t(ms)] = std::uint8_t(bucketOf(ms / millisecondsPerSecond));
        return buckets;
    }();
    const double seconds = latencyMs < 0 ? -1.0 : latencyMs / millisecondsPerSecond;
    // Keeps the table index within 0 to 2000; lost replies and slower ones go through count(). An
    // answer after 12 ms takes entry 12 of the table, which holds bucket 15.
    if (latencyMs < 0 || latencyMs > tabledMs)
        count(entry, seconds);
    else
        countReply(entry, seconds, bucketOfMs[std::size_t(latencyMs)]);
}

void MetricsStore::setName(const QString &target, const QString &name)
{
    QMutexLocker locker(&mutex);
    // Also creates a missing series, so a named target is exported with zero counts before its
    // first probe.
    table[target].name = name;
}

void MetricsStore::setUp(const QString &target, int up)
{
    QMutexLocker locker(&mutex);
    table[target].up = knownUp(up);
}

void MetricsStore::setAddress(const QString &target, const QString &ip, bool lookedUp)
{
    constexpr int notYet = 2;
    QMutexLocker locker(&mutex);
    Series &entry = table[target];
    entry.ip = ip;
    // Without a look-up the value is 2 whatever ip holds: the ip label is written then, but
    // writeResolved() leaves the target out. After a look-up, an empty ip gives 0 and any other 1.
    entry.resolved = !lookedUp ? notYet : ip.isEmpty() ? 0 : 1;
}

void MetricsStore::removeTarget(const QString &target)
{
    QMutexLocker locker(&mutex);
    // Frees the Series, so a pointer that series() gave for this target must not be used
    // afterwards. An unknown target changes nothing.
    table.erase(target);
}

void MetricsStore::setUnprobed(int count)
{
    QMutexLocker locker(&mutex);
    unprobed = count;
}

// The lock is held only to copy the table (the strings are shared, not
// duplicated); the text is written after it is released, so a scrape of many
// targets never holds up the probes that record results.
QByteArray MetricsStore::exposition(bool openMetrics) const
{
    std::vector<std::pair<QString, Series>> copy;
    int unprobedCount = -1;
    {
        QMutexLocker locker(&mutex);
        unprobedCount = unprobed;
        copy.reserve(table.size());
        for (const auto &item : table)
            copy.emplace_back(item.first, item.second);
    }
    // Series in the order of their targets, scrape after scrape.
    std::sort(copy.begin(), copy.end(),
              [](const auto &left, const auto &right) { return left.first < right.first; });
    std::vector<Entry> entries;
    entries.reserve(copy.size());
    for (const auto &item : copy) {
        // Built once per target, since its line in each per-target family repeats the same labels.
        QByteArray labels = "target=\"" + escapedLabel(item.first) + "\",name=\""
                            + escapedLabel(item.second.name) + '"';
        // Only -1, a target written as an address, goes without the label; 0 and 2 still get it,
        // even when ip is empty.
        if (item.second.resolved >= 0)
            labels += ",ip=\"" + escapedLabel(item.second.ip) + '"';
        entries.push_back(Entry{labels, item.second});
    }

    QByteArray out;
    out.reserve(bytesPerTarget * (static_cast<int>(entries.size()) + 1));
    // Each call writes one or more whole families, because the format wants all lines of a family
    // together. Looping over targets on the outside would mix them.
    writeCounters(out, entries, openMetrics);
    writeHistogram(out, entries);
    writeUp(out, entries);
    writeResolved(out, entries);
    // Stays -1 until setUnprobed() is called; a count of 0 set there is written.
    if (unprobedCount >= 0)
        writeUnprobed(out, unprobedCount);
    writeBuildInfo(out);
    // OpenMetrics requires this as the last line, so new families belong above it.
    if (openMetrics)
        out += "# EOF\n";
    return out;
}

void MetricsStore::writeCounters(QByteArray &out, const std::vector<Entry> &entries, bool openMetrics)
{
    writeHeader(out, probesFamily, true, openMetrics);
    for (const Entry &entry : entries)
        out += QByteArray("zentiro_probes_total{") + entry.labels + "} "
               + QByteArray::number(static_cast<qulonglong>(entry.values.probes)) + '\n';
    writeHeader(out, repliesFamily, true, openMetrics);
    for (const Entry &entry : entries)
        out += QByteArray("zentiro_replies_total{") + entry.labels + "} "
               + QByteArray::number(static_cast<qulonglong>(entry.values.replies)) + '\n';
}

void MetricsStore::writeHistogram(QByteArray &out, const std::vector<Entry> &entries)
{
    writeHeader(out, rttFamily, false, false);
    const auto &labels = rttBucketLabels();
    for (const Entry &entry : entries) {
        const QByteArray prefix = QByteArray("zentiro_rtt_seconds_bucket{") + entry.labels + ",le=\"";
        std::uint64_t cumulative = 0;
        for (std::size_t i = 0; i < rttBucketCount; ++i) {
            // The buckets are stored separately, but each le line must include all faster replies:
            // stored counts of 2, 0, 3 are written as 2, 2, 5.
            cumulative += entry.values.buckets[i];
            out += prefix + labels[i] + "\"} " + QByteArray::number(static_cast<qulonglong>(cumulative))
                   + '\n';
        }
        // Used for both +Inf and _count, which have to be equal. Taking replies rather than the
        // running sum includes the answers slower than the last bound.
        const QByteArray count = QByteArray::number(static_cast<qulonglong>(entry.values.replies));
        out += prefix + "+Inf\"} " + count + '\n';
        out += QByteArray("zentiro_rtt_seconds_sum{") + entry.labels + "} "
               + number(entry.values.rttSum) + '\n';
        out += QByteArray("zentiro_rtt_seconds_count{") + entry.labels + "} " + count + '\n';
    }
}

void MetricsStore::writeUp(QByteArray &out, const std::vector<Entry> &entries)
{
    writeHeader(out, upFamily, false, false);
    for (const Entry &entry : entries) {
        // An unknown state has no sample, though the family's header is already written.
        if (entry.values.up < 0)
            continue;
        out += QByteArray("zentiro_target_up{") + entry.labels + "} "
               + QByteArray::number(entry.values.up) + '\n';
    }
}

void MetricsStore::writeResolved(QByteArray &out, const std::vector<Entry> &entries)
{
    bool any = false;
    for (const Entry &entry : entries) {
        if (entry.values.resolved != 0 && entry.values.resolved != 1)
            continue;
        // The header waits for the first sample, so the family is absent when no target has a
        // finished look-up.
        if (!any)
            writeHeader(out, resolvedFamily, false, false);
        any = true;
        out += QByteArray("zentiro_target_resolved{") + entry.labels + "} "
               + QByteArray::number(entry.values.resolved) + '\n';
    }
}

void MetricsStore::writeUnprobed(QByteArray &out, int count)
{
    writeHeader(out, unprobedFamily, false, false);
    out += "zentiro_targets_unprobed " + QByteArray::number(count) + '\n';
}

void MetricsStore::writeBuildInfo(QByteArray &out)
{
    writeHeader(out, buildFamily, false, false);
    // qVersion() names the Qt library loaded at run time, which can differ from the one compiled
    // against.
    out += "zentiro_build_info{version=\"" + escapedLabel(programVersion()) + "\",qt=\""
           + escapedLabel(QString::fromLatin1(qVersion())) + "\"} 1\n";
}
