// SPDX-License-Identifier: MIT
// 首选项 in pages, the toolkit's standard buttons in Chinese, and the
// alert channels set up on their page, through the window.
#include "alerts/channels/channelstore.h"
#include "alerts/preferences/channeleditdialog.h"
#include "alerts/preferencesdialog.h"
#include "app/mainwindow.h"
#include "app/toolkittranslation.h"
#include "platform/translationfolder.h"
#include "settings/settingkeys.h"
#include "settings/settings.h"
#include "support/netns.h"
#include "support/preferencepages.h"
#include "support/recordinghttpserver.h"
#include "support/windowfixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTreeWidget>
#include <QtTest>

namespace {
// A send to the loopback takes far less; a generous upper bound.
constexpr int sendWaitMs = 30000;
} // namespace

// Drives the preferences dialog as a user would: each test opens it from the fixture's window,
// goes to a page by its title, works the widgets found by object name, and checks the widgets or
// what OK wrote. The settings file is shared by all the tests and outlives each of them, so the
// channel tests delete it before they begin. Object names and Chinese labels are part of what is
// checked, so renaming one in the dialog means changing it here.
class TestPreferences : public WindowFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void settingsOnTheirPages_data();
    void settingsOnTheirPages();
    void valueFromAPageIsStored();
    void standardButtonsInChinese();
    void channelAddedTestedAndRemoved();
    void channelEditedByKind();

private:
    // Clicks the page's button and returns the channel dialog it opened.
    ChannelEditDialog *openChannelDialog(PreferencesDialog &dialog, const QString &button);
};

void TestPreferences::initTestCase()
{
    // Has to come first: it moves the paths that QStandardPaths gives to test locations, and the
    // next line deletes a file by its path.
    QStandardPaths::setTestModeEnabled(true);
    // A run that broke off may have left its settings behind, and the first tests count on the
    // defaults.
    QFile::remove(Settings::filePath());
    // The tests close dialogs again and again; closing the last visible window would otherwise ask
    // the application to quit in the middle of the run.
    QApplication::setQuitOnLastWindowClosed(false);
    // The test's server is asked directly, never through a proxy.
    for (const char *proxy : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        qunsetenv(proxy);
}

void TestPreferences::cleanupTestCase()
{
    QFile::remove(Settings::filePath());
}

// Each row gives a page's title, its object name in the stack, and its widgets. The list must name
// every visible widget of the page whose name ends in Box, Check or Edit, since the test wants all
// others of that kind hidden: a new setting fails the test until it is added here.
void TestPreferences::settingsOnTheirPages_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("pageName");
    QTest::addColumn<QStringList>("widgets");
    QTest::newRow("常规") << QStringLiteral("常规") << QStringLiteral("generalPage")
                          << QStringList{QStringLiteral("minimiseToTrayCheck")};
    QTest::newRow("提醒") << QStringLiteral("提醒") << QStringLiteral("alertsPage")
                          << QStringList{QStringLiteral("downAfterBox"), QStringLiteral("upAfterBox"),
                                         QStringLiteral("lossPercentBox"), QStringLiteral("latencyThresholdBox"),
                                         QStringLiteral("latencyRunBox"), QStringLiteral("notifyCheck"),
                                         QStringLiteral("degradedAlertsCheck"), QStringLiteral("soundCheck"),
                                         QStringLiteral("traceOutagesCheck")};
    QTest::newRow("日志") << QStringLiteral("日志") << QStringLiteral("logPage")
                          << QStringList{QStringLiteral("logEnabledCheck"), QStringLiteral("logFolderEdit"),
                                         QStringLiteral("logFolderButton"), QStringLiteral("logLevelBox"),
                                         QStringLiteral("storeEnabledCheck"), QStringLiteral("storeFolderEdit"),
                                         QStringLiteral("storeFolderButton"), QStringLiteral("storeRawDaysBox")};
    // metricsNote doesn't match the name pattern of the second check, so it is only tested for
    // being shown here; the same goes for the folder buttons of the log page.
    QTest::newRow("指标") << QStringLiteral("指标") << QStringLiteral("metricsPage")
                          << QStringList{QStringLiteral("metricsEnabledCheck"), QStringLiteral("metricsListenEdit"),
                                         QStringLiteral("metricsNote")};
}

// Each page shows its own rows and none of the others'.
void TestPreferences::settingsOnTheirPages()
{
    QFETCH(QString, page);
    QFETCH(QString, pageName);
    QFETCH(QStringList, widgets);
    PreferencesDialog *dialog = PreferencePages::open(*window);
    QVERIFY(dialog);
    QVERIFY(PreferencePages::show(*dialog, page));
    auto *stack = dialog->findChild<QStackedWidget *>(QStringLiteral("preferencesPageStack"));
    QCOMPARE(stack->currentWidget()->objectName(), pageName);
    for (const QString &name : widgets) {
        // Searched below the current page, not the whole dialog, so a widget that sits on a wrong
        // page is not found.
        auto *widget = stack->currentWidget()->findChild<QWidget *>(name);
        QVERIFY2(widget && widget->isVisible(), qPrintable(name));
    }
    // The other pages' rows are out of sight.
    for (QWidget *other : dialog->findChildren<QWidget *>(QRegularExpression(QStringLiteral("(Box|Check|Edit)$")))) {
        if (!widgets.contains(other->objectName()) && other->objectName() != QLatin1String("qt_spinbox_lineedit"))
            QVERIFY2(!other->isVisible(), qPrintable(other->objectName()));
    }
    // Closed without storing, so the next row and the next test start from the same settings.
    dialog->reject();
}

// A value changed on a page other than the first, then OK clicked: stored.
void TestPreferences::valueFromAPageIsStored()
{
    PreferencesDialog *dialog = PreferencePages::open(*window);
    QVERIFY(dialog);
    QVERIFY(PreferencePages::show(*dialog, QStringLiteral("提醒")));
    auto *upAfter = dialog->findChild<QSpinBox *>(QStringLiteral("upAfterBox"));
    // Changed here but stored by OK on another page, so the value has to survive several page
    // changes.
    upAfter->setValue(4);
    QVERIFY(PreferencePages::show(*dialog, QStringLiteral("日志")));
    // A click toggles, so this relies on logging being off at the start. It turns logging on while
    // no folder is set, which must block OK.
    QTest::mouseClick(dialog->findChild<QCheckBox *>(QStringLiteral("logEnabledCheck")), Qt::LeftButton);
    auto *ok = dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
    // A log without a folder, from whichever page is shown.
    QVERIFY(!ok->isEnabled());
    QVERIFY(PreferencePages::show(*dialog, QStringLiteral("常规")));
    QVERIFY(!ok->isEnabled());
    QVERIFY(PreferencePages::show(*dialog, QStringLiteral("日志")));
    // Toggles logging off again. The missing folder no longer matters and OK comes back.
    QTest::mouseClick(dialog->findChild<QCheckBox *>(QStringLiteral("logEnabledCheck")), Qt::LeftButton);
    QVERIFY(ok->isEnabled());
    QTest::mouseClick(ok, Qt::LeftButton);
    QVERIFY(QFile::exists(Settings::filePath()));
    // Made only after OK was clicked, so it shows what was stored and not what the dialog holds.
    Settings stored;
    QCOMPARE(stored.value(SettingKeys::upAfter), 4);
    // Two clicks cancel out: on at the first, off at the second.
    QCOMPARE(stored.value(SettingKeys::logEnabled), false);
}

void TestPreferences::standardButtonsInChinese()
{
    // The toolkit's own translations, which hold the texts of its standard buttons.
    const QString file = QDir(TranslationFolder::toolkit()).filePath(QStringLiteral("qtbase_zh_CN.qm"));
    if (!QFile::exists(file)) {
        const QString why = QStringLiteral("%1 is missing (the toolkit's translations package)").arg(file);
        // Where this variable is set the file has to be there, so its absence fails the test;
        // elsewhere the test is only skipped.
        if (qEnvironmentVariableIsSet("ZENTIRO_REQUIRE_TOOLS"))
            QFAIL(qPrintable(why));
        QSKIP(qPrintable(why));
    }
    // Installed before the dialog is opened, so that its buttons are created with the translated
    // texts. Nothing here removes it again, so the tests that follow run with it too.
    QVERIFY(ToolkitTranslation::install(*qApp));
    PreferencesDialog *dialog = PreferencePages::open(*window);
    QVERIFY(dialog);
    auto *buttons = dialog->findChild<QDialogButtonBox *>();
    QCOMPARE(buttons->button(QDialogButtonBox::Ok)->text(), QStringLiteral("确定"));
    QCOMPARE(buttons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
    dialog->reject();
}

// Gives null when the button is missing, hidden or disabled, or when no dialog shows up in time;
// callers check the result before they use it. The click must return while the new dialog is open,
// so this can't serve a dialog run by exec(), which would block until it is closed.
ChannelEditDialog *TestPreferences::openChannelDialog(PreferencesDialog &dialog, const QString &button)
{
    auto *click = dialog.findChild<QPushButton *>(button);
    if (!click || !click->isVisible() || !click->isEnabled())
        return nullptr;
    QTest::mouseClick(click, Qt::LeftButton);
    // Searches afresh at each call, because the dialog may not exist yet when the waiting begins.
    const auto shown = [&dialog] {
        auto *edit = dialog.findChild<ChannelEditDialog *>(QStringLiteral("channelEditDialog"));
        return edit && edit->isVisible() ? edit : nullptr;
    };
    return QTest::qWaitFor([&] { return shown() != nullptr; }, sendWaitMs) ? shown() : nullptr;
}

// A webhook added with the page's buttons, tested against a local server,
// written to the settings file on OK, then removed from it again.
void TestPreferences::channelAddedTestedAndRemoved()
{
    ZENTIRO_REQUIRE_NETNS();
    // An earlier test has stored settings. Without this the list might not start empty, and the
    // later check that no file exists before OK would fail.
    QFile::remove(Settings::filePath());
    RecordingHttpServer server({200});
    QVERIFY(server.listen());
    // The port is known only once the server listens, so the address can't be put together
    // earlier.
    const QString url = QStringLiteral("http://127.0.0.1:%1/hook").arg(server.port());
    PreferencesDialog *dialog = PreferencePages::open(*window);
    QVERIFY(dialog);
    QVERIFY(PreferencePages::show(*dialog, QStringLiteral("通知渠道")));
    ChannelEditDialog *edit = openChannelDialog(*dialog, QStringLiteral("addChannelButton"));
    QVERIFY(edit);
    // As an input method enters it.
    edit->findChild<QLineEdit *>(QStringLiteral("channelNameEdit"))->insert(QStringLiteral("值班群"));
    auto *editOk = edit->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
    // A name alone is not enough: OK stays off until the address is there, and the note says what
    // is missing.
    QVERIFY(!editOk->isEnabled());
    QCOMPARE(edit->findChild<QLabel *>(QStringLiteral("channelProblemNote"))->text(),
             QStringLiteral("缺少以 https:// 或 http:// 开头的地址"));
    QTest::keyClicks(edit->findChild<QLineEdit *>(QStringLiteral("channelUrlEdit")), url);
    auto *secret = edit->findChild<QLineEdit *>(QStringLiteral("channelSecretEdit"));
    // The secret must not be readable on the screen while it is typed.
    QCOMPARE(secret->echoMode(), QLineEdit::Password);
    QTest::keyClicks(secret, QStringLiteral("hook-secret"));
    QVERIFY(editOk->isEnabled());
    QTest::mouseClick(editOk, Qt::LeftButton);

    auto *list = dialog->findChild<QTreeWidget *>(QStringLiteral("channelList"));
    QCOMPARE(list->topLevelItemCount(), 1);
    QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("值班群"));
    QCOMPARE(list->topLevelItem(0)->text(1), QStringLiteral("Webhook"));
    // A new channel is ticked without any click on the box.
    QCOMPARE(list->topLevelItem(0)->checkState(2), Qt::Checked);
    // Sent off the GUI thread: the page says so at once and tells the outcome later.
    auto *note = dialog->findChild<QLabel *>(QStringLiteral("channelNote"));
    // No row was clicked before, so the channel just added has to be the selected one. It is
    // tested from the dialog's own data, as it isn't in the settings file yet.
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("testChannelButton")), Qt::LeftButton);
    QCOMPARE(note->text(), QStringLiteral("正在向“值班群”发送测试消息…"));
    // Retries while events are processed, which lets the outcome from the sending thread reach the
    // page.
    QTRY_COMPARE_WITH_TIMEOUT(note->text(), QStringLiteral("“值班群”：已送达"), sendWaitMs);
    // One click makes one request; a delivered message is not sent again.
    QCOMPARE(server.requests().size(), 1);
    QCOMPARE(server.requests().at(0).target, QByteArray("/hook"));
    // Nothing is written before OK.
    QVERIFY(!QFile::exists(Settings::filePath()));
    // The edit dialog's OK only put the channel into the list; this one writes it to the file.
    QTest::mouseClick(dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok), Qt::LeftButton);

    QVector<ChannelConfig> stored = ChannelStore::load(Settings::filePath());
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.at(0).name, QStringLiteral("值班群"));
    QCOMPARE(stored.at(0).kind, ChannelConfig::Kind::Webhook);
    QCOMPARE(stored.at(0).url, url);
    QCOMPARE(stored.at(0).secret, QStringLiteral("hook-secret"));
    // The file now holds the secret in readable form, so neither the group nor others may read it.
    // The mask leaves just these two bits, and the result must be empty.
    QCOMPARE(QFile::permissions(Settings::filePath()) & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
             QFileDevice::Permissions());

    // Becomes null when the dialog is deleted, which happens some time after OK. Waiting for it
    // makes sure that the next dialog is a new one, filled from the file.
    const QPointer<PreferencesDialog> closed(dialog);
    QTRY_VERIFY(closed.isNull());
    dialog = PreferencePages::open(*window);
    QVERIFY(dialog);
    QVERIFY(PreferencePages::show(*dialog, QStringLiteral("通知渠道")));
    // Fetched again, since the earlier pointer belonged to the deleted dialog.
    list = dialog->findChild<QTreeWidget *>(QStringLiteral("channelList"));
    QCOMPARE(list->topLevelItemCount(), 1);
    // An item view takes mouse events on its viewport, in the viewport's coordinates. The click
    // selects the row that the remove button is to act on.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      list->visualItemRect(list->topLevelItem(0)).center());
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("removeChannelButton")), Qt::LeftButton);
    QCOMPARE(list->topLevelItemCount(), 0);
    QTest::mouseClick(dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    QVERIFY(ChannelStore::load(Settings::filePath()).isEmpty());
    QFile file(Settings::filePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The raw text is searched as well, because a list that loads as empty doesn't prove that no
    // key or secret stayed behind in the file.
    const QByteArray text = file.readAll();
    QVERIFY2(!text.contains("channel.") && !text.contains("hook-secret"), text.constData());
}

// Editing shows the kind's own fields; what is not changed is kept.
void TestPreferences::channelEditedByKind()
{
    QFile::remove(Settings::filePath());
    ChannelConfig robot;
    // Set by hand, so that the comparison at the end shows whether editing kept it.
    robot.id = QStringLiteral("duty");
    robot.name = QStringLiteral("值班群");
    robot.kind = ChannelConfig::Kind::DingTalk;
    // This test sends nothing, so no server has to listen at this address.
    robot.url = QStringLiteral("http://127.0.0.1:9/robot");
    robot.secret = QStringLiteral("SECrobot");
    QString error;
    // Saved before the dialog is opened, which has to find the channel in the file.
    QVERIFY2(ChannelStore::save(Settings::filePath(), {robot}, &error), qPrintable(error));
    PreferencesDialog *dialog = PreferencePages::open(*window);
    QVERIFY(dialog);
    QVERIFY(PreferencePages::show(*dialog, QStringLiteral("通知渠道")));
    auto *list = dialog->findChild<QTreeWidget *>(QStringLiteral("channelList"));
    QCOMPARE(list->topLevelItemCount(), 1);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      list->visualItemRect(list->topLevelItem(0)).center());
    ChannelEditDialog *edit = openChannelDialog(*dialog, QStringLiteral("editChannelButton"));
    QVERIFY(edit);
    auto *secret = edit->findChild<QLineEdit *>(QStringLiteral("channelSecretEdit"));
    QVERIFY(secret->isVisible());
    QCOMPARE(secret->text(), robot.secret);
    // Headers are no field of this kind, so their widget exists but stays hidden.
    QVERIFY(!edit->findChild<QWidget *>(QStringLiteral("channelHeadersEdit"))->isVisible());
    // Another kind: its fields, and what it lacks.
    auto *kind = edit->findChild<QComboBox *>(QStringLiteral("channelKindBox"));
    // Chosen by its label, so the order of the kinds doesn't matter. An unknown label gives -1,
    // which clears the selection and makes the next checks fail.
    kind->setCurrentIndex(kind->findText(QStringLiteral("命令")));
    QVERIFY(edit->findChild<QWidget *>(QStringLiteral("channelProgramEdit"))->isVisible());
    QVERIFY(!secret->isVisible());
    QCOMPARE(edit->findChild<QLabel *>(QStringLiteral("channelProblemNote"))->text(), QStringLiteral("缺少要运行的程序"));
    // Back to the first kind. The address and the secret were hidden meanwhile and must return
    // unchanged, which the comparison with the stored channel shows.
    kind->setCurrentIndex(kind->findText(QStringLiteral("钉钉机器人")));
    auto *name = edit->findChild<QLineEdit *>(QStringLiteral("channelNameEdit"));
    // insert() adds at the cursor and keeps what is there, so without this the old name would stay
    // beside the new one.
    name->clear();
    name->insert(QStringLiteral("运维群"));
    QTest::mouseClick(edit->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("运维群"));
    QTest::mouseClick(dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok), Qt::LeftButton);

    const QVector<ChannelConfig> stored = ChannelStore::load(Settings::filePath());
    QCOMPARE(stored.size(), 1);
    // A copy of the saved channel with the new name only, so the comparison also catches a field
    // that the visit to the other kind changed or dropped.
    ChannelConfig expected = robot;
    expected.name = QStringLiteral("运维群");
    QVERIFY(stored.at(0) == expected);
}

// Widgets need a QApplication, which this macro creates; the guiless variant would make only a
// QCoreApplication.
QTEST_MAIN(TestPreferences)
#include "tst_preferences.moc"
