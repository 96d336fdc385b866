// SPDX-License-Identifier: MIT
// 首选项 in pages, the toolkit's standard buttons in Chinese, through the
// window.
#include "alerts/preferencesdialog.h"
#include "app/mainwindow.h"
#include "app/toolkittranslation.h"
#include "platform/translationfolder.h"
#include "settings/settingkeys.h"
#include "settings/settings.h"
#include "support/preferencepages.h"
#include "support/windowfixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QtTest>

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
};

void TestPreferences::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QFile::remove(Settings::filePath());
    QApplication::setQuitOnLastWindowClosed(false);
}

void TestPreferences::cleanupTestCase()
{
    QFile::remove(Settings::filePath());
}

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
                                         QStringLiteral("degradedAlertsCheck"), QStringLiteral("soundCheck")};
    QTest::newRow("日志") << QStringLiteral("日志") << QStringLiteral("logPage")
                          << QStringList{QStringLiteral("logEnabledCheck"), QStringLiteral("logFolderEdit"),
                                         QStringLiteral("logFolderButton"), QStringLiteral("logLevelBox")};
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
        auto *widget = stack->currentWidget()->findChild<QWidget *>(name);
        QVERIFY2(widget && widget->isVisible(), qPrintable(name));
    }
    // The other pages' rows are out of sight.
    for (QWidget *other : dialog->findChildren<QWidget *>(QRegularExpression(QStringLiteral("(Box|Check|Edit)$")))) {
        if (!widgets.contains(other->objectName()) && other->objectName() != QLatin1String("qt_spinbox_lineedit"))
            QVERIFY2(!other->isVisible(), qPrintable(other->objectName()));
    }
    dialog->reject();
}

// A value changed on a page other than the first, then OK clicked: stored.
void TestPreferences::valueFromAPageIsStored()
{
    PreferencesDialog *dialog = PreferencePages::open(*window);
    QVERIFY(dialog);
    QVERIFY(PreferencePages::show(*dialog, QStringLiteral("提醒")));
    auto *upAfter = dialog->findChild<QSpinBox *>(QStringLiteral("upAfterBox"));
    upAfter->setValue(4);
    QVERIFY(PreferencePages::show(*dialog, QStringLiteral("日志")));
    QTest::mouseClick(dialog->findChild<QCheckBox *>(QStringLiteral("logEnabledCheck")), Qt::LeftButton);
    auto *ok = dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
    // A log without a folder, from whichever page is shown.
    QVERIFY(!ok->isEnabled());
    QVERIFY(PreferencePages::show(*dialog, QStringLiteral("常规")));
    QVERIFY(!ok->isEnabled());
    QVERIFY(PreferencePages::show(*dialog, QStringLiteral("日志")));
    QTest::mouseClick(dialog->findChild<QCheckBox *>(QStringLiteral("logEnabledCheck")), Qt::LeftButton);
    QVERIFY(ok->isEnabled());
    QTest::mouseClick(ok, Qt::LeftButton);
    QVERIFY(QFile::exists(Settings::filePath()));
    Settings stored;
    QCOMPARE(stored.value(SettingKeys::upAfter), 4);
    QCOMPARE(stored.value(SettingKeys::logEnabled), false);
}

void TestPreferences::standardButtonsInChinese()
{
    const QString file = QDir(TranslationFolder::toolkit()).filePath(QStringLiteral("qtbase_zh_CN.qm"));
    if (!QFile::exists(file)) {
        const QString why = QStringLiteral("%1 is missing (the toolkit's translations package)").arg(file);
        if (qEnvironmentVariableIsSet("ZENTIRO_REQUIRE_TOOLS"))
            QFAIL(qPrintable(why));
        QSKIP(qPrintable(why));
    }
    QVERIFY(ToolkitTranslation::install(*qApp));
    PreferencesDialog *dialog = PreferencePages::open(*window);
    QVERIFY(dialog);
    auto *buttons = dialog->findChild<QDialogButtonBox *>();
    QCOMPARE(buttons->button(QDialogButtonBox::Ok)->text(), QStringLiteral("确定"));
    QCOMPARE(buttons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
    dialog->reject();
}

QTEST_MAIN(TestPreferences)
#include "tst_preferences.moc"
