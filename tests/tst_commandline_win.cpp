// SPDX-License-Identifier: MIT
// The Windows GUI entry's handling of the wide command line: split as the
// system splits it, each argument in the ANSI code page, main() called with
// argc and a null-terminated argv.
#include <QtTest>

#include <windows.h>

#include "app/commandline_win.h"

namespace {
int entryCalls = 0;
QList<QByteArray> entryArguments;
constexpr int entryResult = 42;
constexpr int missingTerminator = -100;

int recordingEntry(int argc, char *argv[])
{
    ++entryCalls;
    for (int i = 0; i < argc; ++i)
        entryArguments.append(QByteArray(argv[i]));
    return argv[argc] == nullptr ? entryResult : missingTerminator;
}

// The system's splitter failing, as it does when it runs out of memory.
wchar_t **__stdcall failingSplitter(const wchar_t *, int *argc)
{
    *argc = 0;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
}

// The bytes the ANSI code page gives for each argument.
QList<QByteArray> inAnsiCodePage(const QStringList &arguments)
{
    QList<QByteArray> result;
    for (const QString &argument : arguments)
        result.append(argument.toLocal8Bit());
    return result;
}
} // namespace

class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void split_data();
    void split();
    void unsplittable();
    void throughTheEntry();
};

void TestCommandLine::init()
{
    entryCalls = 0;
    entryArguments.clear();
}

void TestCommandLine::split_data()
{
    QTest::addColumn<QString>("commandLine");
    QTest::addColumn<QStringList>("arguments");

    QTest::newRow("program alone") << "zentiro.exe" << QStringList { "zentiro.exe" };
    QTest::newRow("toolkit options")
        << "zentiro.exe -style fusion" << QStringList { "zentiro.exe", "-style", "fusion" };
    QTest::newRow("quoted path and argument")
        << R"("C:\Program Files\Zentiro\zentiro.exe" "a b")"
        << QStringList { R"(C:\Program Files\Zentiro\zentiro.exe)", "a b" };
    QTest::newRow("backslashes before quotes")
        << R"(zentiro.exe "a\\\"b" c\\d)" << QStringList { "zentiro.exe", R"(a\"b)", R"(c\\d)" };
    QTest::newRow("empty quoted argument") << R"(zentiro.exe "")" << QStringList { "zentiro.exe", "" };
    QTest::newRow("accented letters")
        << QStringLiteral("zentiro.exe caf\u00e9 \u00c5sa") << QStringList { "zentiro.exe", QStringLiteral("caf\u00e9"), QStringLiteral("\u00c5sa") };
    // Outside most ANSI code pages: what the code page makes of it.
    QTest::newRow("Chinese")
        << QStringLiteral("zentiro.exe \u76ee\u6807") << QStringList { "zentiro.exe", QStringLiteral("\u76ee\u6807") };
}

void TestCommandLine::split()
{
    QFETCH(QString, commandLine);
    QFETCH(QStringList, arguments);

    const int result = runWithCommandLine(reinterpret_cast<const wchar_t *>(commandLine.utf16()),
                                          &recordingEntry);
    QCOMPARE(result, entryResult);
    QCOMPARE(entryCalls, 1);
    QCOMPARE(entryArguments, inAnsiCodePage(arguments));
}

void TestCommandLine::unsplittable()
{
    QCOMPARE(runWithCommandLine(L"zentiro.exe -style fusion", &recordingEntry, &failingSplitter), -1);
    QCOMPARE(entryCalls, 0);
}

void TestCommandLine::throughTheEntry()
{
    // A program with the same entry reports what its main() got.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString report = QDir::toNativeSeparators(folder.filePath(QStringLiteral("arguments.txt")));
    const QStringList arguments { report, QStringLiteral("caf\u00e9 au lait"), QStringLiteral("\u76ee\u6807"),
                                  QStringLiteral("-style"), QString() };
    QProcess program;
    program.start(QCoreApplication::applicationDirPath() + QStringLiteral("/" ZENTIRO_ARGSREPORT),
                  arguments);
    QVERIFY2(program.waitForFinished(60000), qPrintable(program.errorString()));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), arguments.size() + 1);

    QFile file(report);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QList<QByteArray> lines = file.readAll().split('\n');
    QCOMPARE(lines.takeLast(), QByteArray());
    QCOMPARE(lines.size(), arguments.size() + 1);
    QVERIFY(!lines.takeFirst().isEmpty()); // the program's own path
    QList<QByteArray> received;
    for (const QByteArray &line : lines)
        received.append(QByteArray::fromHex(line));
    QCOMPARE(received, inAnsiCodePage(arguments));
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline_win.moc"
