// SPDX-License-Identifier: MIT
// Round trips measured to the microsecond by the kernel's stamps reach the
// histories beside the whole milliseconds of the table, answered by the
// test's own responder inside a private network namespace.
#include <QtTest>

#include <algorithm>
#include <memory>

#include "core/monitoringcore.h"
#include "history/historycsv.h"
#include "history/samplehistory.h"
#include "support/echoresponder.h"
#include "support/netns.h"

namespace {
// Has the responder hold its replies for a set number of microseconds, lets a core probe it until
// four samples are kept, then compares the samples with the holds the responder recorded. The
// delay bounds the samples from below; the shortest hold bounds the smallest sample from above.
// The behaviour is set before probing starts, and the samples are read after stopProbing().
const QString target = QStringLiteral("127.0.0.21");
constexpr int answeredWanted = 4;
constexpr int generousMs = 30000;
} // namespace

class TestMicroseconds : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void roundTripReachesHistory_data();
    void roundTripReachesHistory();

private:
    std::unique_ptr<EchoResponder> responder;
};

void TestMicroseconds::init()
{
    ZENTIRO_REQUIRE_NETNS();
    responder = std::make_unique<EchoResponder>();
    QVERIFY2(responder->start(), qPrintable(responder->errorString()));
}

void TestMicroseconds::cleanup()
{
    // Runs after every data row, so no row inherits the behaviour or the recorded holds of the one
    // before.
    responder.reset();
}

void TestMicroseconds::roundTripReachesHistory_data()
{
    QTest::addColumn<int>("delayMicros");
    QTest::newRow("2.5 ms") << 2500;
    // Below one millisecond: a sample of 850 has latency 0, and only its microseconds hold the
    // measurement.
    QTest::newRow("0.8 ms") << 800;
}

void TestMicroseconds::roundTripReachesHistory()
{
    QFETCH(int, delayMicros);
    EchoResponder::Behaviour delayed;
    delayed.delayMicros = delayMicros;
    responder->setBehaviour(target, delayed);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QFile list(folder.filePath(QStringLiteral("targets.txt")));
    QVERIFY(list.open(QIODevice::WriteOnly));
    list.write(target.toLatin1() + '\n');
    // Flushes the line to disk before the core opens the file by name.
    list.close();

    MonitoringCore core;
    QString errorText;
    QTextStream errors(&errorText);
    QVERIFY(core.load(list.fileName(), errors));
    core.startProbing();
    // find() gives null until the target has a history, so the pointer is tested before its size.
    QTRY_VERIFY_WITH_TIMEOUT(core.histories().find(target)
                                 && core.histories().find(target)->size() >= answeredWanted,
                             generousMs);
    core.stopProbing();

    // Never less than the delay; and no more than the responder really held
    // the reply, which a busy machine's late wake-ups lengthen.
    const qint64 toleranceMicros = 300;
    const QList<qint64> holds = responder->replyHoldsMicros(target);
    QVERIFY(!holds.isEmpty());
    const qint64 leastHold = *std::min_element(holds.cbegin(), holds.cend());
    QVERIFY2(leastHold >= delayMicros, qPrintable(QString::number(leastHold)));
    const SampleHistory &history = *core.histories().find(target);
    qint64 least = -1;
    for (int index = 0; index < history.size(); ++index) {
        const Sample sample = history.at(index);
        QVERIFY(sample.latency >= 0);
        QVERIFY(!sample.wholeMs);
        // Integer division cuts off the fraction: 2730 microseconds go with a latency of 2.
        QCOMPARE(qint64(sample.latency), sample.micros / 1000);
        QVERIFY2(sample.micros >= delayMicros - toleranceMicros, qPrintable(QString::number(sample.micros)));
        least = least < 0 ? sample.micros : std::min(least, sample.micros);
    }
    // Smallest against smallest: with a least hold of 2600, the least sample may be up to 2900.
    QVERIFY2(least <= leastHold + toleranceMicros,
             qPrintable(QStringLiteral("%1 against %2").arg(least).arg(leastHold)));

    // The exported CSV carries the microseconds.
    const QList<QByteArray> lines = HistoryCsv::text(history).split('\n');
    const QByteArray value = lines.at(1).mid(lines.at(1).indexOf(',') + 1);
    // The fraction is padded to three digits: 2045 reads 2.045, where plain joining would give
    // 2.45.
    QCOMPARE(value, QByteArray::number(history.at(0).micros / 1000) + '.'
                        + QByteArray::number(history.at(0).micros % 1000).rightJustified(3, '0'));
}

QTEST_MAIN(TestMicroseconds)
#include "tst_microseconds.moc"
