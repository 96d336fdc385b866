// SPDX-License-Identifier: MIT
// The store on a disk that fills up: on the private tmpfs of
// tests/support/mountns-run.sh, so that no other file system is touched.
#include <QtTest>

#include "store/samplestore.h"
#include "support/privatetmpfs.h"

namespace {
constexpr qint64 startMs = 1700000040000;
constexpr qint64 minuteMs = 60 * 1000;
constexpr int targets = 200;
constexpr int secondsPerRound = 120;

QString address(int index)
{
    return QStringLiteral("198.51.100.%1").arg(index % 250 + 1) + QStringLiteral("#%1").arg(index / 250);
}

// A round of samples for every target, each a second apart.
void addRound(SampleStore &store, int round)
{
    const qint64 fromMs = startMs + round * secondsPerRound * 1000;
    for (int index = 0; index < targets; ++index) {
        for (int second = 0; second < secondsPerRound; ++second)
            store.add(address(index), fromMs + second * 1000, 200 + (second * 31 + index) % 900);
    }
}

QList<SampleStore::Event> events(const QSignalSpy &spy)
{
    QList<SampleStore::Event> seen;
    for (const QList<QVariant> &signal : spy)
        seen.append(signal.at(0).value<SampleStore::Event>());
    return seen;
}
} // namespace

class TestSampleStoreDisk : public QObject
{
    Q_OBJECT

private slots:
    void fullDiskPausesAndResumes();
};

void TestSampleStoreDisk::fullDiskPausesAndResumes()
{
    if (PrivateTmpfs::folder().isEmpty())
        QSKIP("needs the private tmpfs of tests/support/mountns-run.sh");
    // Room for the file as it starts, then none.
    QVERIFY(PrivateTmpfs::remount(QStringLiteral("size=4m")));
    const QString filler = PrivateTmpfs::folder() + QStringLiteral("/filler");
    SampleStore store({PrivateTmpfs::folder() + QStringLiteral("/store")});
    QSignalSpy told(&store, &SampleStore::happened);
    store.start();
    store.add(address(0), startMs, 300);
    QVERIFY(store.flush());
    QVERIFY(PrivateTmpfs::fill(filler, 0));

    addRound(store, 1);
    QVERIFY(!store.flush());
    addRound(store, 2);
    QVERIFY(!store.flush());
    // Told once, however many seconds it stays full.
    QCOMPARE(events(told), QList<SampleStore::Event>{SampleStore::Event::Paused});

    QVERIFY(QFile::remove(filler));
    QVERIFY(store.flush());
    QCOMPARE(events(told),
             (QList<SampleStore::Event>{SampleStore::Event::Paused, SampleStore::Event::Resumed}));
    // Nothing that waited in memory was lost.
    for (int index : {0, targets / 2, targets - 1}) {
        const QVector<StoredSample> kept =
            store.samples(address(index), startMs + minuteMs, startMs + 10 * minuteMs);
        QCOMPARE(kept.size(), 2 * secondsPerRound);
    }
}

QTEST_GUILESS_MAIN(TestSampleStoreDisk)
#include "tst_samplestore_disk.moc"
