// SPDX-License-Identifier: MIT
// Starting probing when the system refuses worker threads, in each of the
// states the toolkit's back ends leave such a thread in.
#include "app/mainwindow.h"
#include "support/mainwindowtestaccess.h"
#include "support/messagecapture.h"
#include "support/netns.h"
#include "support/targetrows.h"
#include "support/windowfixture.h"
#include "targets/targettable.h"

#include <QApplication>
#include <QPushButton>
#include <QThread>
#include <QtTest>

#include <memory>

namespace {

// Linux: the thread was never created, so it is neither running nor finished.
void neverCreated(QThread *)
{
}

// Windows: the toolkit marks a thread the system refused as finished. Here it
// runs an empty life with its signals blocked, so nothing connected to it
// (the worker's start, its deferred deletion) ever hears of it.
void markedFinished(QThread *thread)
{
    const bool blocked = thread->blockSignals(true);
    thread->start();
    thread->quit();
    thread->wait();
    thread->blockSignals(blocked);
}

using Starter = void (*)(QThread *);

const QStringList targets = {
    QStringLiteral("127.1.2.10"), QStringLiteral("127.1.2.11"), QStringLiteral("127.1.2.12"),
};

} // namespace

Q_DECLARE_METATYPE(Starter)

class TestWorkerStart : public WindowFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void refusedThreads_data();
    void refusedThreads();

private:
    std::unique_ptr<MessageCapture> capture;
};

void TestWorkerStart::initTestCase()
{
    QApplication::setQuitOnLastWindowClosed(false);
}

void TestWorkerStart::init()
{
    ZENTIRO_REQUIRE_NETNS();
    capture = std::make_unique<MessageCapture>();
    openWindow();
}

void TestWorkerStart::cleanup()
{
    closeWindow();
    capture.reset();
}

void TestWorkerStart::refusedThreads_data()
{
    QTest::addColumn<Starter>("starter");
    QTest::newRow("never created, as on Linux") << Starter(&neverCreated);
    QTest::newRow("marked finished, as on Windows") << Starter(&markedFinished);
}

void TestWorkerStart::refusedThreads()
{
    QFETCH(Starter, starter);
    for (const QString &address : targets)
        TargetRows::add(*window, address);
    capture->clear();

    MainWindowTestAccess::setWorkerThreadStarter(*window, starter);
    TargetRows::clickStart(*window);
    // Each row says so once and shows "Timeout"; nothing of it is kept.
    QCOMPARE(capture->lines(),
             (QStringList { R"(Thread creation failed for "127.1.2.10")",
                            R"(Thread creation failed for "127.1.2.11")",
                            R"(Thread creation failed for "127.1.2.12")" }));
    QCOMPARE(TargetRows::column(*window, TargetTable::Latency),
             (QStringList { QStringLiteral("Timeout"), QStringLiteral("Timeout"), QStringLiteral("Timeout") }));
    QVERIFY(MainWindowTestAccess::workers(*window).isEmpty());
    QVERIFY(window->findChildren<QThread *>().isEmpty());
    TargetRows::clickStart(*window);
    TargetRows::settle();
    QVERIFY(window->findChildren<QThread *>().isEmpty());

    // Once the system gives threads again, every row gets its worker.
    MainWindowTestAccess::setWorkerThreadStarter(*window, &MainWindowTestAccess::realThreadStarter);
    TargetRows::clickStart(*window);
    QCOMPARE(MainWindowTestAccess::workers(*window).size(), targets.size());
    QCOMPARE(window->findChildren<QThread *>().size(), targets.size());
    TargetRows::clickStart(*window);
    QVERIFY(MainWindowTestAccess::workers(*window).isEmpty());
}

QTEST_MAIN(TestWorkerStart)
#include "tst_workerstart.moc"
