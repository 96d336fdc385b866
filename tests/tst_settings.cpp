// SPDX-License-Identifier: MIT
// The settings: defaults while nothing is stored, stored values read back,
// corrupt or out-of-range values defaulted or clamped, and one change signal
// only for a real change.
#include "settings/inieditor.h"
#include "settings/settingkeys.h"
#include "settings/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <functional>

namespace {
// One key under test, whatever its type: what it reads and how to set it.
struct Key
{
    QString name;
    std::function<QVariant(Settings &)> read;
    std::function<void(Settings &, const QVariant &)> set;
};

template <typename T>
Key keyOf(const Setting<T> &setting)
{
    return {setting.key(), [setting](Settings &settings) { return QVariant::fromValue(settings.value(setting)); },
            [setting](Settings &settings, const QVariant &value) { settings.setValue(setting, value.value<T>()); }};
}
} // namespace
Q_DECLARE_METATYPE(Key)

class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void keys_data();
    void keys();

private:
    static void store(const QByteArray &text);
};

void TestSettings::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void TestSettings::init()
{
    QFile::remove(Settings::filePath());
}

void TestSettings::cleanupTestCase()
{
    QFile::remove(Settings::filePath());
}

// The file as an existing user's could hold it, written by hand.
void TestSettings::store(const QByteArray &text)
{
    QVERIFY(QDir().mkpath(QFileInfo(Settings::filePath()).path()));
    QFile file(Settings::filePath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.write(text) == text.size());
}

void TestSettings::keys_data()
{
    QTest::addColumn<Key>("key");
    QTest::addColumn<QByteArray>("stored");    // the file's lines; empty: no file
    QTest::addColumn<QVariant>("expected");    // the value read
    QTest::addColumn<QVariant>("changedTo");   // a different value to set

    using namespace SettingKeys;
    QTest::newRow("downAfter absent") << keyOf(downAfter) << QByteArray() << QVariant(3) << QVariant(7);
    QTest::newRow("downAfter stored") << keyOf(downAfter) << QByteArray("[alerts]\ndownAfter=12\n") << QVariant(12)
                                      << QVariant(3);
    QTest::newRow("downAfter corrupt") << keyOf(downAfter) << QByteArray("[alerts]\ndownAfter=lots\n") << QVariant(3)
                                       << QVariant(4);
    QTest::newRow("downAfter too high") << keyOf(downAfter) << QByteArray("[alerts]\ndownAfter=1000\n")
                                        << QVariant(100) << QVariant(99);
    QTest::newRow("upAfter too low") << keyOf(upAfter) << QByteArray("[alerts]\nupAfter=0\n") << QVariant(1)
                                     << QVariant(2);
    QTest::newRow("latencyThresholdMs negative") << keyOf(latencyThresholdMs)
                                                 << QByteArray("[alerts]\nlatencyThresholdMs=-5\n") << QVariant(0)
                                                 << QVariant(250);
    QTest::newRow("notify absent") << keyOf(notify) << QByteArray() << QVariant(true) << QVariant(false);
    QTest::newRow("notify stored") << keyOf(notify) << QByteArray("[alerts]\nnotify=false\n") << QVariant(false)
                                   << QVariant(true);
    QTest::newRow("logFolder stored") << keyOf(logFolder) << QByteArray("[log]\nfolder=/var/tmp/zentiro\n")
                                      << QVariant(QStringLiteral("/var/tmp/zentiro")) << QVariant(QStringLiteral("/tmp"));
    QTest::newRow("metricsListen absent") << keyOf(metricsListen) << QByteArray() << QVariant(QString())
                                          << QVariant(QStringLiteral("127.0.0.1:9464"));
    QTest::newRow("openLastList stored") << keyOf(openLastList) << QByteArray("[lists]\nopenLastList=true\n")
                                         << QVariant(true) << QVariant(false);
}

void TestSettings::keys()
{
    QFETCH(Key, key);
    QFETCH(QByteArray, stored);
    QFETCH(QVariant, expected);
    QFETCH(QVariant, changedTo);
    if (!stored.isEmpty())
        store(stored);

    Settings settings;
    QSignalSpy changed(&settings, &Settings::changed);
    QCOMPARE(key.read(settings), expected);
    // Set as it already is: nothing written, nothing told.
    key.set(settings, expected);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(QFile::exists(Settings::filePath()), !stored.isEmpty());

    key.set(settings, changedTo);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toStringList(), QStringList{key.name});
    QCOMPARE(key.read(settings), changedTo);
    key.set(settings, changedTo);
    QCOMPARE(changed.count(), 1);
    // A new reader finds it in the file.
    Settings again;
    QCOMPARE(key.read(again), changedTo);
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
