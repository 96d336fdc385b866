// SPDX-License-Identifier: MIT
// Debug lines written on a thread of their own: in order, whole, and without
// holding up the logging thread when nobody reads the output.
#include "app/mainwindow.h"
#include "debuglines/debuglinewriter.h"
#include "platform/logsink.h"
#include "support/mainwindowtestaccess.h"
#include "support/targetrows.h"

#include <QApplication>
#include <QDebug>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace {

// A pipe that the test reads only when it chooses to.
class Pipe
{
public:
    Pipe()
    {
        if (::pipe2(ends, O_CLOEXEC) != 0)
            qFatal("pipe2: %d", errno);
        // A page, so that a few hundred lines fill it.
        ::fcntl(ends[1], F_SETPIPE_SZ, 4096);
    }
    ~Pipe()
    {
        closeWriteEnd();
        ::close(ends[0]);
    }
    DebugLineWriter::Sink sink()
    {
        const int fd = ends[1];
        return [fd](const char *text, std::size_t size) {
            while (size > 0) {
                const ssize_t written = ::write(fd, text, size);
                if (written <= 0)
                    return false;
                text += written;
                size -= std::size_t(written);
            }
            return true;
        };
    }
    void closeWriteEnd()
    {
        if (ends[1] >= 0)
            ::close(ends[1]);
        ends[1] = -1;
    }
    // Everything written so far and still to come, until flushed.
    QStringList drain(DebugLineWriter &writer)
    {
        QByteArray text;
        char buffer[65536];
        ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
        for (;;) {
            const ssize_t length = ::read(ends[0], buffer, sizeof buffer);
            if (length > 0) {
                text.append(buffer, int(length));
                continue;
            }
            if (writer.flush(std::chrono::milliseconds(50))) {
                // One more read for what the last write left.
                while (true) {
                    const ssize_t rest = ::read(ends[0], buffer, sizeof buffer);
                    if (rest <= 0)
                        break;
                    text.append(buffer, int(rest));
                }
                break;
            }
        }
        QStringList lines = QString::fromLocal8Bit(text).split(QLatin1Char('\n'));
        lines.removeLast(); // after the last newline
        return lines;
    }

private:
    int ends[2] = { -1, -1 };
};

// Lines long enough that a hundred of them overfill the pipe.
QStringList numbered(int from, int count)
{
    QStringList lines;
    for (int i = from; i < from + count; ++i)
        lines << QStringLiteral("line %1 ").arg(i) + QString(200, QLatin1Char('x'));
    return lines;
}

// A sink that holds its first write until released, and keeps every write.
class HeldSink
{
public:
    DebugLineWriter::Sink sink()
    {
        return [this](const char *text, std::size_t size) {
            std::unique_lock<std::mutex> lock(mutex);
            writes.emplace_back(text, size);
            changed.notify_all();
            changed.wait(lock, [this] { return released; });
            return true;
        };
    }
    void awaitFirstWrite()
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return !writes.empty(); });
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        changed.notify_all();
    }
    std::vector<std::string> taken()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return writes;
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> writes;
    bool released = false;
};

} // namespace

class TestDebugLineWriter : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void linesInOrder();
    void blockedOutputDropsAndCounts();
    void linesWaitingTogetherWrittenTogether();
    void linesMomentsApartWrittenTogether();
    void outputGone();
    void messagesFormattedAsTheToolkitPrintsThem();
    void patternLeavingTheMessageOutPrintsNothing();
    void windowKeepsAnsweringWhenNobodyReads();

private:
    std::unique_ptr<Pipe> pipe;
};

void TestDebugLineWriter::init()
{
    pipe = std::make_unique<Pipe>();
}

void TestDebugLineWriter::cleanup()
{
    pipe.reset();
}

void TestDebugLineWriter::linesInOrder()
{
    DebugLineWriter writer(pipe->sink());
    for (const QString &line : numbered(0, 500))
        writer.post(line.toStdString());
    QCOMPARE(pipe->drain(writer), numbered(0, 500));
}

void TestDebugLineWriter::blockedOutputDropsAndCounts()
{
    // Nobody reads: the pipe fills, the writer blocks, posting goes on.
    constexpr int capacity = 100;
    DebugLineWriter writer(pipe->sink(), capacity);
    constexpr int posted = 50000;
    for (const QString &line : numbered(0, posted))
        writer.post(line.toStdString());
    QVERIFY(!writer.flush(std::chrono::milliseconds(100)));

    // Once read, what was written comes out whole and in order, then how
    // many were lost.
    const QStringList lines = pipe->drain(writer);
    QVERIFY(lines.size() < posted);
    const int kept = lines.size() - 1;
    const QStringList all = numbered(0, posted);
    int previous = -1;
    for (const QString &line : lines.mid(0, kept)) {
        const int index = all.indexOf(line, previous + 1);
        QVERIFY2(index > previous, qPrintable(line));
        previous = index;
    }
    QCOMPARE(lines.first(), all.first());
    QCOMPARE(lines.last(), QString::fromStdString(DebugLineWriter::droppedNotice(std::size_t(posted - kept))));

    // Later lines follow as usual.
    writer.post("after");
    QCOMPARE(pipe->drain(writer), QStringList { QStringLiteral("after") });
}

void TestDebugLineWriter::linesWaitingTogetherWrittenTogether()
{
    HeldSink held;
    DebugLineWriter writer(held.sink());
    writer.post("first");
    held.awaitFirstWrite();
    // Posted while the first write is held: all in the next one.
    writer.post("second");
    writer.post("third");
    writer.post("fourth");
    held.release();
    QVERIFY(writer.flush(std::chrono::milliseconds(10000)));
    const std::vector<std::string> expected { "first\n", "second\nthird\nfourth\n" };
    QCOMPARE(held.taken(), expected);
}

void TestDebugLineWriter::linesMomentsApartWrittenTogether()
{
    // As probes log: one line, then the next a moment later. The writer
    // lets them gather instead of waking and writing for each. Gathering
    // longer than any pause of this thread, it writes them when the flush
    // hurries it, however the threads are scheduled.
    HeldSink held;
    held.release();
    DebugLineWriter writer(held.sink(), DebugLineWriter::defaultCapacity, {}, std::chrono::hours(1));
    for (const char *line : { "first", "second", "third" }) {
        writer.post(line);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    QVERIFY(writer.flush(std::chrono::milliseconds(10000)));
    const std::vector<std::string> expected { "first\nsecond\nthird\n" };
    QCOMPARE(held.taken(), expected);
}

void TestDebugLineWriter::outputGone()
{
    // A reader that went away ends nothing; lines are discarded.
    DebugLineWriter writer(pipe->sink(), DebugLineWriter::defaultCapacity, LogSink::prepareWriterThread);
    pipe.reset();
    for (const QString &line : numbered(0, 100))
        writer.post(line.toStdString());
    QVERIFY(writer.flush(std::chrono::milliseconds(10000)));
}

void TestDebugLineWriter::messagesFormattedAsTheToolkitPrintsThem()
{
    DebugLineWriter writer(pipe->sink());
    writer.installAsMessageHandler();
    qDebug() << "Sendto failed for" << QStringLiteral("127.1.2.255") << ":" << 13;
    qDebug() << "Window set to always on top";
    QCOMPARE(pipe->drain(writer),
             (QStringList { R"(Sendto failed for "127.1.2.255" : 13)",
                            QStringLiteral("Window set to always on top") }));
}

void TestDebugLineWriter::patternLeavingTheMessageOutPrintsNothing()
{
    DebugLineWriter writer(pipe->sink());
    writer.installAsMessageHandler();
    qSetMessagePattern(QStringLiteral("%{if-warning}%{message}%{endif}"));
    qDebug() << "left out";
    qWarning() << "kept";
    qSetMessagePattern(QStringLiteral("%{if-category}%{category}: %{endif}%{message}")); // the default
    qDebug("%s", "");
    qDebug() << "last";
    QCOMPARE(pipe->drain(writer),
             (QStringList { QStringLiteral("kept"), QString(), QStringLiteral("last") }));
}

void TestDebugLineWriter::windowKeepsAnsweringWhenNobodyReads()
{
    DebugLineWriter writer(pipe->sink());
    writer.installAsMessageHandler();
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Far more lines than the pipe holds, all from the window's own thread.
    for (int i = 0; i < 20000; ++i)
        MainWindowTestAccess::pingResult(window, QStringLiteral("127.1.2.%1").arg(i % 250), i);
    TargetRows::add(window, QStringLiteral("127.1.2.10"));
    QCOMPARE(TargetRows::rows(window), QStringList { QStringLiteral("127.1.2.10|N/A") });
    const QStringList lines = pipe->drain(writer);
    QCOMPARE(lines.first(), QStringLiteral(R"(Buffer for "127.1.2.0" : (0))"));
    QVERIFY(lines.last().endsWith(QStringLiteral("dropped while the output was blocked")));
}

QTEST_MAIN(TestDebugLineWriter)
#include "tst_debuglinewriter.moc"
