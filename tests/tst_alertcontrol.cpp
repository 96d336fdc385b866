// SPDX-License-Identifier: MIT
// Target states, notifications, the event log and the tray menu, through the
// window: results injected where the sequence must be exact, real probing
// in the private namespace where the timing is what is tested.
#include "alerts/alertcontrol.h"
#include "settings/inieditor.h"
#include "settings/settingkeys.h"
#include "alerts/eventlogwindow.h"
#include "alerts/preferencesdialog.h"
#include "app/mainwindow.h"
#include "core/monitoringcore.h"
#include "lists/targetlists.h"
#include "metrics/metricsserver.h"
#include "metrics/metricsstore.h"
#include "store/samplestore.h"
#include "support/contextmenu.h"
#include "support/exposition.h"
#include "support/mainwindowtestaccess.h"
#include "support/netns.h"
#include "support/preferencepages.h"
#include "support/probingwindowfixture.h"
#include "support/targetrows.h"
#include "targets/targettable.h"

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// The latency a result carries when its probe got no reply.
constexpr int lost = -1;
// Down after three losses, gathered for two seconds: generous bounds.
constexpr int notificationWaitMs = 20000;

// Given to the window as its thread starter. The thread it gets is left unstarted, so no worker
// probes and no result arrives on its own.
void neverCreated(QThread *)
{
}
} // namespace

// The tests share one settings file. initTestCase() removes a leftover one and cleanup() removes
// what a test stored, so changed preferences don't reach the next test. startWithoutWorkers() and
// inject() go together for exact sequences, while downAndUpWhileProbing() and
// silentSwitchGivesOneNotification() let real workers probe and change how the responder answers.
class TestAlertControl : public ProbingWindowFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void statesFromInjectedResults();
    void deletedWhileDownEndsQuietly();
    void debugLinesUnchanged_data();
    void debugLinesUnchanged();
    void downAndUpWhileProbing();
    void silentSwitchGivesOneNotification();
    void trayStartActionIsTheButton();
    void preferencesAreCheckedAndStoredOnlyWhenChanged();
    void eventLogFiltersAndExports();
    void endpointFromPreferences();
    void endpointFromPreferencesOnATakenPort();
    void seriesCarryTheRowNames();
    void storeFromPreferences();

private:
    // Looked up on each call, because some tests close the window and open a new one, and a
    // reference kept from before belongs to the old window.
    AlertControl &alerts() { return *window->alertControl(); }
    // Opened as the user does, with its shortcut; null if it never showed.
    PreferencesDialog *openPreferences();
    // Rows whose workers the system refuses: probing "runs" with no result
    // but those the test injects.
    void startWithoutWorkers(const QStringList &addresses);
    void inject(const QString &address, const QList<int> &latencies);
    QStringList scenarioLines(const SettingChanges &settings);
};

void TestAlertControl::initTestCase()
{
    // Set before the first use of Settings::filePath(): in test mode QStandardPaths leads to
    // separate test locations, away from the user's own files.
    QStandardPaths::setTestModeEnabled(true);
    QFile::remove(Settings::filePath());
    // Tests close the window and go on, so closing the last one must not quit the application.
    QApplication::setQuitOnLastWindowClosed(false);
}

void TestAlertControl::cleanup()
{
    // Closed first, so that a file written while the window closes is removed too.
    closeProbingWindow();
    QFile::remove(Settings::filePath());
}

void TestAlertControl::startWithoutWorkers(const QStringList &addresses)
{
    for (const QString &address : addresses)
        TargetRows::add(*window, address);
    MainWindowTestAccess::setWorkerThreadStarter(*window, &neverCreated);
    TargetRows::clickStart(*window);
}

void TestAlertControl::inject(const QString &address, const QList<int> &latencies)
{
    for (int latency : latencies)
        MainWindowTestAccess::pingResult(*window, address, latency);
}

void TestAlertControl::statesFromInjectedResults()
{
    const QString address = QStringLiteral("127.1.2.20");
    startWithoutWorkers({address});
    qint64 now = 1000000;
    // The lambda reads the local variable, so changing now moves the core's clock without real
    // waiting.
    window->monitoringCore()->setClock([&now] { return now; });
    QSignalSpy notified(&alerts(), &AlertControl::notified);

    // Unlike inject() alone, this puts one second of that clock before each result, so that the
    // times in the events can be calculated.
    const auto step = [&](const QList<int> &latencies) {
        for (int latency : latencies) {
            now += 1000;
            inject(address, {latency});
        }
    };
    step({5, 5, lost, lost, 5});        // up; two losses are no outage
    step({lost, lost, lost, lost, lost}); // down after the third
    // A change of averaging mode replays samples: no result for the states.
    QTest::mouseClick(form->radioButton3Time, Qt::LeftButton);
    // The replies of the outage were lost from 1006000 to 1010000, and this one comes at 1011000.
    // One answer is enough for Up, and 1011000 - 1006000 gives the 5000 ms checked below.
    step({7});
    QCOMPARE(alerts().monitor().state(address), State::Up);

    const EventLog &events = alerts().events();
    // The log counts from the newest: at(2) is the first Up, at(1) the outage, at(0) the recovery.
    QCOMPARE(events.size(), 3);
    QCOMPARE(events.at(2).to, State::Up);
    QVERIFY(events.at(2).initial);
    QCOMPARE(events.at(1).to, State::Down);
    QCOMPARE(events.at(0).from, State::Down);
    // From the first lost reply of the outage to the answer: five seconds, five lost.
    QCOMPARE(events.at(0).outageMs, qint64(5000));
    QCOMPARE(events.at(0).lostReplies, 5);

    // Gathered: nothing before two quiet seconds, then down and up at once.
    QCOMPARE(notified.count(), 0);
    // The clock passes the two seconds at once; QTRY then runs the event loop until the signal
    // comes.
    now += 2500;
    QTRY_COMPARE_WITH_TIMEOUT(notified.count(), 1, notificationWaitMs);
    QVERIFY2(notified.at(0).at(0).toString().contains(QStringLiteral("127.1.2.20")),
             qPrintable(notified.at(0).at(0).toString()));

    // Stopping and starting again begins from unknown: the first state is no change.
    TargetRows::clickStart(*window);
    // The click before this one stops the probing and this one starts it with the states reset, so
    // three losses lead from Unknown straight to Down.
    TargetRows::clickStart(*window);
    step({lost, lost, lost});
    QCOMPARE(alerts().monitor().state(address), State::Down);
    QVERIFY(events.at(0).initial);
    // Both the test's clock and real time go past the gathering, so a notification would have come
    // by now if one were due.
    now += 2500;
    QTest::qWait(2500);
    QCOMPARE(notified.count(), 1);
}

void TestAlertControl::deletedWhileDownEndsQuietly()
{
    const QString address = QStringLiteral("127.1.2.21");
    startWithoutWorkers({address, QStringLiteral("127.1.2.22")});
    inject(address, {3, lost, lost, lost});
    QCOMPARE(alerts().monitor().state(address), State::Down);
    // Taken before the row is deleted, so the comparison below shows that neither the deletion nor
    // the late result adds an event.
    const int logged = alerts().events().size();

    TargetRows::click(*window, TargetTable::rowOf(TargetRows::table(*window), address), TargetTable::Delete);
    TargetRows::settle();
    QCOMPARE(alerts().monitor().state(address), State::Unknown);
    // A result still on its way from the deleted row's worker is no target's.
    inject(address, {4});
    QCOMPARE(alerts().events().size(), logged);

    // An address edited into another is a new target, known after its result.
    const QString other = QStringLiteral("127.1.2.22");
    inject(other, {2, lost, lost, lost});
    TargetRows::editAddress(*window, 0, QStringLiteral("127.1.2.23"));
    TargetRows::settle();
    QCOMPARE(alerts().monitor().state(other), State::Unknown);
}

QStringList TestAlertControl::scenarioLines(const SettingChanges &settings)
{
    alerts().settings().apply(settings);
    // Cleared after the settings are applied, so lines that applying them may print don't count as
    // a difference between two runs.
    capture->clear();
    const QString address = QStringLiteral("127.1.2.30");
    startWithoutWorkers({address});
    inject(address, {4, lost, lost, lost, lost, 6, 6});
    QTest::mouseClick(form->radioButton5Time, Qt::LeftButton);
    inject(address, {lost, 8});
    // Past the gathering of the notifications.
    QTest::qWait(2500);
    TargetRows::click(*window, 0, TargetTable::Delete);
    TargetRows::clickStart(*window);
    TargetRows::settle();
    return capture->lines();
}

void TestAlertControl::debugLinesUnchanged_data()
{
    QTest::addColumn<bool>("notify");
    QTest::addColumn<bool>("logFile");
    QTest::newRow("notifications on") << true << false;
    QTest::newRow("notifications and a log file of every result") << true << true;
}

void TestAlertControl::debugLinesUnchanged()
{
    QFETCH(bool, notify);
    QFETCH(bool, logFile);
    SettingChanges off;
    off.set(SettingKeys::notify, false);
    const QStringList without = scenarioLines(off);
    closeProbingWindow();
    // A new window for the second run, so that rows, mode and states left by the first can't
    // influence it.
    openProbingWindow();

    QTemporaryDir folder;
    SettingChanges on;
    on.set(SettingKeys::notify, notify);
    on.set(SettingKeys::degradedAlerts, true);
    on.set(SettingKeys::logEnabled, logFile);
    on.set(SettingKeys::logFolder, folder.path());
    on.set(SettingKeys::logResults, logFile);
    // Attached to the new window's control; a spy made before the reopening would still watch the
    // old one.
    QSignalSpy notified(&alerts(), &AlertControl::notified);
    const QStringList with = scenarioLines(on);
    // The outage and the recovery are injected within one gathering, so they are reported
    // together.
    QCOMPARE(notified.count(), 1);
    QCOMPARE(with, without);
    // Two empty lists would be equal as well. This line, printed for radioButton5Time, shows that
    // the capture worked.
    QVERIFY(with.contains(QStringLiteral("Delay mode changed to buffer size: 5")));
    closeProbingWindow();
    openProbingWindow();
    if (logFile)
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files).size(), 1);
}

void TestAlertControl::downAndUpWhileProbing()
{
    const QString address = QStringLiteral("127.1.2.40");
    TargetRows::add(*window, address);
    QSignalSpy notified(&alerts(), &AlertControl::notified);
    TargetRows::clickStart(*window);
    QTRY_VERIFY_WITH_TIMEOUT(TargetRows::isLatency(TargetRows::latencyOf(*window, address)), 10000);

    EchoResponder::Behaviour silent;
    // A default Behaviour replies, so this is the one thing to change for a silent target.
    silent.reply = false;
    responder->setBehaviour(address, silent);
    QTRY_COMPARE_WITH_TIMEOUT(notified.count(), 1, notificationWaitMs);
    QVERIFY2(notified.at(0).at(0).toString().startsWith(QStringLiteral("目标中断")),
             qPrintable(notified.at(0).at(0).toString()));
    QTest::qWait(1500);
    responder->setBehaviour(address, EchoResponder::Behaviour());
    // The outage has been announced by now, so the recovery can't be gathered with it and is
    // reported separately.
    QTRY_COMPARE_WITH_TIMEOUT(notified.count(), 2, notificationWaitMs);
    QVERIFY2(notified.at(1).at(0).toString().startsWith(QStringLiteral("目标恢复")),
             qPrintable(notified.at(1).at(0).toString()));

    const StateEvent recovery = alerts().events().at(0);
    QCOMPARE(recovery.from, State::Down);
    QCOMPARE(recovery.to, State::Up);
    // Three lost replies at least, and the seconds they took: a lost reply
    // takes its time-out, so more than a second each.
    QVERIFY2(recovery.lostReplies >= 3, qPrintable(QString::number(recovery.lostReplies)));
    // For 5 lost replies the outage must last from 4000 to 12000 ms. One reply fewer or more at
    // the two ends allows for the moment at which the replies stop and return.
    QVERIFY2(recovery.outageMs >= (recovery.lostReplies - 1) * 1000
                     && recovery.outageMs <= (recovery.lostReplies + 1) * 2000,
             qPrintable(QStringLiteral("%1 ms for %2 lost").arg(recovery.outageMs).arg(recovery.lostReplies)));
}

void TestAlertControl::silentSwitchGivesOneNotification()
{
    constexpr int targets = 48;
    QStringList addresses;
    for (int host = 1; host <= targets; ++host)
        addresses.append(QStringLiteral("127.1.2.%1").arg(100 + host));
    window->targetLists()->pasteText(addresses.join(QLatin1Char('\n')));
    // If the list had refused one of the hosts 101 to 148, the wait for 48 Down states could not
    // succeed; this fails at once and shows the count.
    QCOMPARE(TargetTable::addresses(TargetRows::table(*window)).size(), targets);
    QSignalSpy notified(&alerts(), &AlertControl::notified);
    TargetRows::clickStart(*window);
    QTRY_VERIFY_WITH_TIMEOUT(TargetRows::showLatencies(*window), 10000);

    EchoResponder::Behaviour silent;
    silent.reply = false;
    // None of the addresses has a behaviour of its own, so this silences the 48 together, as a
    // failing switch would.
    responder->setDefaultBehaviour(silent);
    QTRY_COMPARE_WITH_TIMEOUT(alerts().monitor().count(State::Down), targets, notificationWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(notified.count(), 1, notificationWaitMs);
    // Longer than the two seconds of gathering, so a second notification for targets that went
    // down late would show up here.
    QTest::qWait(3000);
    QCOMPARE(notified.count(), 1);
    QVERIFY2(notified.at(0).at(0).toString().startsWith(QStringLiteral("48 个目标中断")),
             qPrintable(notified.at(0).at(0).toString()));
}

void TestAlertControl::trayStartActionIsTheButton()
{
    TargetRows::add(*window, QStringLiteral("127.1.2.50"));
    QMenu *menu = alerts().trayMenu();
    QAction *start = nullptr;
    for (QAction *action : menu->actions()) {
        // Found by object name, because its text changes between start and stop.
        if (action->objectName() == QLatin1String("trayStartAction"))
            start = action;
    }
    QVERIFY(start);
    // Emitting the signal has the menu refresh its texts as if opened, without a real popup.
    QMetaObject::invokeMethod(menu, "aboutToShow");
    QCOMPARE(start->text(), QStringLiteral("开始"));
    start->trigger();
    QCOMPARE(form->startPingButton->text(), QStringLiteral("停止"));
    QCOMPARE(MainWindowTestAccess::workers(*window).size(), 1);
    QMetaObject::invokeMethod(menu, "aboutToShow");
    QCOMPARE(start->text(), QStringLiteral("停止"));
    start->trigger();
    QCOMPARE(form->startPingButton->text(), QStringLiteral("开始"));
    QVERIFY(MainWindowTestAccess::workers(*window).isEmpty());
}

void TestAlertControl::preferencesAreCheckedAndStoredOnlyWhenChanged()
{
    QTest::keyClick(window.get(), Qt::Key_Comma, Qt::ControlModifier);
    auto *dialog = window->findChild<PreferencesDialog *>(QStringLiteral("preferencesDialog"));
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->isVisible());
    // Unchanged: nothing stored.
    dialog->accept();
    QVERIFY(!QFile::exists(Settings::filePath()));

    QTest::keyClick(window.get(), Qt::Key_Comma, Qt::ControlModifier);
    QTRY_VERIFY((dialog = window->findChild<PreferencesDialog *>(QStringLiteral("preferencesDialog"))));
    auto *downAfter = dialog->findChild<QSpinBox *>(QStringLiteral("downAfterBox"));
    QVERIFY(downAfter);
    // Far above the range: the spin box cuts it to the maximum given in SettingKeys, so a value
    // that large can't be entered here.
    downAfter->setValue(1000);
    QCOMPARE(downAfter->value(), SettingKeys::downAfter.maximum);
    downAfter->setValue(5);
    dialog->accept();
    QVERIFY(QFile::exists(Settings::filePath()));
    QCOMPARE(alerts().rules().downAfter, 5);
    QCOMPARE(alerts().monitor().rules().downAfter, 5);
    // A log without a folder can't be accepted.
    QTest::keyClick(window.get(), Qt::Key_Comma, Qt::ControlModifier);
    QTRY_VERIFY((dialog = window->findChild<PreferencesDialog *>(QStringLiteral("preferencesDialog"))));
    QVERIFY(PreferencePages::show(*dialog, QStringLiteral("日志")));
    dialog->findChild<QCheckBox *>(QStringLiteral("logEnabledCheck"))->setChecked(true);
    auto *ok = dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
    QVERIFY(!ok->isEnabled());
    dialog->reject();

    // A new window reads them back; a number out of range in the file is clamped.
    QString error;
    // Written straight into the file, as if edited by hand. The downAfter stored earlier must
    // survive this change beside it.
    QCOMPARE(IniEditor::setValue(Settings::filePath(), QStringLiteral("alerts/upAfter"), 0, &error),
             IniEditor::Outcome::Written);
    closeProbingWindow();
    openProbingWindow();
    QCOMPARE(alerts().rules().downAfter, 5);
    QCOMPARE(alerts().rules().upAfter, SettingKeys::upAfter.minimum);
}

void TestAlertControl::eventLogFiltersAndExports()
{
    const QStringList addresses = {QStringLiteral("127.1.2.60"), QStringLiteral("127.1.2.61")};
    startWithoutWorkers(addresses);
    // The comma is there for the export, which has to put the name in quotes. The name is set
    // before the results, so the event carries it.
    window->targetLists()->names().setName(addresses.at(1), QStringLiteral("打印机,二楼"));
    inject(addresses.at(0), {1});
    // Three losses without a reply before them lead from Unknown to Down, one event. With the
    // single Up of the other address the log has two.
    inject(addresses.at(1), {lost, lost, lost});

    EventLogWindow *events = alerts().openEvents();
    auto *view = events->findChild<QTableView *>(QStringLiteral("eventTable"));
    QVERIFY(view);
    QCOMPARE(view->model()->rowCount(), 2);
    QCOMPARE(view->model()->index(0, 1).data().toString(), addresses.at(1));
    // As an input method enters it.
    events->findChild<QLineEdit *>(QStringLiteral("eventFilterEdit"))->insert(QStringLiteral("打印"));
    QCOMPARE(view->model()->rowCount(), 1);
    QCOMPARE(view->model()->index(0, 2).data().toString(), QStringLiteral("打印机,二楼"));

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("events.csv"));
    QVERIFY(events->exportTo(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    QVERIFY2(lines.at(0).startsWith("time,address,name,from,to"), lines.at(0).constData());
    QVERIFY2(lines.at(2).contains(",127.1.2.61,\"打印机,二楼\","), lines.at(2).constData());
    // A folder that isn't there: a message, not a crash.
    QVERIFY(!events->exportTo(folder.filePath(QStringLiteral("gone/events.csv"))));
}

PreferencesDialog *TestAlertControl::openPreferences()
{
    QTest::keyClick(window.get(), Qt::Key_Comma, Qt::ControlModifier);
    const auto shown = [this] { return window->findChild<PreferencesDialog *>(QStringLiteral("preferencesDialog")); };
    // Gives null on a time-out, because QVERIFY can't be used in a function that returns a value.
    // The callers check the result themselves.
    return QTest::qWaitFor([&] { return shown() != nullptr; }, notificationWaitMs) ? shown() : nullptr;
}

void TestAlertControl::endpointFromPreferences()
{
    // A fixed port, free only in the test's own namespace.
    ZENTIRO_REQUIRE_NETNS();
    // Off unless asked for.
    QCOMPARE(window->monitoringCore()->listeningPort(), 0);
    PreferencesDialog *dialog = openPreferences();
    QVERIFY(dialog);
    QVERIFY(PreferencePages::show(*dialog, QStringLiteral("指标")));
    auto *enabled = dialog->findChild<QCheckBox *>(QStringLiteral("metricsEnabledCheck"));
    auto *address = dialog->findChild<QLineEdit *>(QStringLiteral("metricsListenEdit"));
    auto *note = dialog->findChild<QLabel *>(QStringLiteral("metricsNote"));
    auto *ok = dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
    enabled->setChecked(true);
    QCOMPARE(note->text(), QStringLiteral("只有本机上的程序能读取。"));
    address->setText(QStringLiteral("127.0.0.300:9469"));
    QVERIFY(!ok->isEnabled());
    // Another address says what it exposes.
    address->setText(QStringLiteral("192.0.2.5:9469"));
    QVERIFY(ok->isEnabled());
    QVERIFY2(note->text().contains(QStringLiteral("192.0.2.5")), qPrintable(note->text()));
    // A port nobody would be told of.
    address->setText(QStringLiteral("127.0.0.1:0"));
    QVERIFY(!ok->isEnabled());
    QCOMPARE(note->text(), QStringLiteral("地址无效：port 0 would listen on a random port nobody is told of; "
                                          "give a port from 1 to 65535"));
    address->setText(TestNetwork::listenAddress());
    QTest::mouseClick(ok, Qt::LeftButton);
    // Checked right after the click: the endpoint opens as the dialog is accepted, without a
    // restart.
    QCOMPARE(window->monitoringCore()->listeningPort(), TestNetwork::listenPort);

    alerts().settings().setValue(SettingKeys::metricsEnabled, false);
    // 0 means that nothing listens. Changing the setting alone closes the endpoint.
    QCOMPARE(window->monitoringCore()->listeningPort(), 0);
}

// Another program on the port: nothing listens, and the user is told why.
void TestAlertControl::endpointFromPreferencesOnATakenPort()
{
    ZENTIRO_REQUIRE_NETNS();
    MetricsStore store;
    // Holds the port for the whole test, so the window's own endpoint can't bind to it.
    MetricsServer first(store);
    QString error;
    QVERIFY2(first.listen(TestNetwork::listenAddress(), &error), qPrintable(error));
    QSignalSpy notified(&alerts(), &AlertControl::notified);
    PreferencesDialog *dialog = openPreferences();
    QVERIFY(dialog);
    QVERIFY(PreferencePages::show(*dialog, QStringLiteral("指标")));
    dialog->findChild<QCheckBox *>(QStringLiteral("metricsEnabledCheck"))->setChecked(true);
    dialog->findChild<QLineEdit *>(QStringLiteral("metricsListenEdit"))->setText(TestNetwork::listenAddress());
    QTest::mouseClick(dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok), Qt::LeftButton);

    QCOMPARE(window->monitoringCore()->listeningPort(), 0);
    const QString why = QStringLiteral("Cannot listen on %1: the port is already in use").arg(TestNetwork::listenAddress());
    // Checked without waiting, so this message doesn't go through the two seconds of gathering
    // that state changes do.
    QCOMPARE(notified.count(), 1);
    QCOMPARE(notified.at(0).at(0).toString(), QStringLiteral("指标端点无法开启"));
    QCOMPARE(notified.at(0).at(1).toString(), why);
    QCOMPARE(alerts().events().at(0).note, QStringLiteral("指标端点无法开启：") + why);

    alerts().settings().setValue(SettingKeys::metricsEnabled, false);
}

// The metrics name a target as its row does: the name it had when first
// seen, and a new one given while it is probed, before its next result.
void TestAlertControl::storeFromPreferences()
{
    // Off unless chosen: the designed start writes no file.
    QVERIFY(!window->monitoringCore()->sampleStore());
    PreferencesDialog *dialog = openPreferences();
    QVERIFY(dialog);
    QVERIFY(PreferencePages::show(*dialog, QStringLiteral("日志")));
    auto *enabled = dialog->findChild<QCheckBox *>(QStringLiteral("storeEnabledCheck"));
    auto *storeFolder = dialog->findChild<QLineEdit *>(QStringLiteral("storeFolderEdit"));
    auto *days = dialog->findChild<QSpinBox *>(QStringLiteral("storeRawDaysBox"));
    auto *ok = dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
    QVERIFY(enabled && storeFolder && days);
    QCOMPARE(days->value(), 14);
    enabled->setChecked(true);
    // A store needs a folder.
    QVERIFY(!ok->isEnabled());
    QTemporaryDir storeFolders;
    QVERIFY(storeFolders.isValid());
    const QString storePath = storeFolders.filePath(QStringLiteral("store"));
    storeFolder->setText(storePath);
    QVERIFY(ok->isEnabled());
    QTest::mouseClick(ok, Qt::LeftButton);
    SampleStore *store = window->monitoringCore()->sampleStore();
    QVERIFY(store);
    QCOMPARE(store->path(), SampleStore::fileName(storePath));

    const QString address = QStringLiteral("192.0.2.31");
    startWithoutWorkers({address});
    inject(address, {4, lost, 7});
    // Flushed first, so that the reading below doesn't depend on when the store writes by itself.
    QVERIFY(store->flush());
    const qint64 now = window->monitoringCore()->now();
    const QVector<StoredSample> kept = store->samples(address, now - 60000, now);
    QVector<qint64> micros;
    for (const StoredSample &sample : kept)
        micros.append(sample.micros);
    // Milliseconds are stored as microseconds, 4 as 4000 and 7 as 7000, but a loss stays -1 and
    // isn't multiplied.
    QCOMPARE(micros, (QVector<qint64>{4000, -1, 7000}));

    // Switched off while the temporary folder still exists, as storeFolders removes it at the end
    // of the function. The pointer in store must not be used after this.
    alerts().settings().setValue(SettingKeys::storeEnabled, false);
    QVERIFY(!window->monitoringCore()->sampleStore());
}

void TestAlertControl::seriesCarryTheRowNames()
{
    const QString address = QStringLiteral("127.1.2.21");
    const auto named = [&](const QString &name) {
        // The series as the exposition spells it, with the labels in this order; a changed name is
        // thus looked up as another series.
        return "zentiro_probes_total{target=\"" + address.toUtf8() + "\",name=\"" + name.toUtf8() + "\"}";
    };
    const auto rename = [&](const QString &name) {
        QMenu *menu = ContextMenu::openAt(*window, 0, TargetTable::Address);
        // A failing check in the lambda leaves the lambda alone: the failure is recorded, but the
        // test runs on after rename().
        QVERIFY(menu);
        QVERIFY(ContextMenu::choose(menu, QStringLiteral("setNameAction")));
        auto *dialog = window->findChild<QInputDialog *>(QStringLiteral("nameDialog"));
        QVERIFY(dialog);
        dialog->setTextValue(name);
        dialog->accept();
        TargetRows::settle();
    };
    TargetRows::add(*window, address);
    rename(QStringLiteral("网关"));
    // The row is there already with its name, so no address is added; this puts in the idle
    // starter and starts.
    startWithoutWorkers({});
    inject(address, {5});
    QCOMPARE(Exposition::sampleValue(window->monitoringCore()->metrics().exposition(), named(QStringLiteral("网关"))),
             QByteArray("1"));
    // No result follows this rename. The count of 1 must appear under the new name, so what was
    // counted so far moves along with the target.
    rename(QStringLiteral("路由器 2F"));
    QCOMPARE(Exposition::sampleValue(window->monitoringCore()->metrics().exposition(), named(QStringLiteral("路由器 2F"))),
             QByteArray("1"));
}

QTEST_MAIN(TestAlertControl)
#include "tst_alertcontrol.moc"
