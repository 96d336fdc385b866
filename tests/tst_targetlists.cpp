// SPDX-License-Identifier: MIT
// Target lists in the window: open, save, paste, drop and copy, through the
// window's own actions, dialogs and events.
#include "app/mainwindow.h"
#include "lists/listfile.h"
#include "lists/listparser.h"
#include "lists/listreport.h"
#include "lists/targetlists.h"
#include "support/contextmenu.h"
#include "support/mainwindowtestaccess.h"
#include "support/messagecapture.h"
#include "support/namedpipe.h"
#include "support/targetrows.h"
#include "support/windowfixture.h"
#include "targets/targettable.h"

#include <QtTest>
#include <QtWidgets>

#include <memory>

namespace {
// "address|name" per row, row 0 first.
QStringList namedRows(MainWindow &window)
{
    QStringList rows;
    // The addresses come in row order and each name is looked up by address, so a comparison with
    // the result checks row order and names together.
    const QStringList addresses = TargetRows::column(window, TargetTable::Address);
    for (const QString &address : addresses)
        rows.append(address + QLatin1Char('|') + window.targetLists()->names().name(address));
    return rows;
}

QStringList numbered(const QString &pattern, int first, int count)
{
    QStringList addresses;
    for (int i = first; i < first + count; ++i)
        addresses.append(pattern.arg(i / 256).arg(i % 256));
    return addresses;
}
} // namespace

// Each test gets a fresh window and a temporary folder from init(). It then acts through
// targetLists(), key presses or sent events, answers questions with answer(), and looks at the
// rows and at the boxes left open. Boxes are children of the window and are found by object name,
// so renaming one in the application makes its test fail, or makes a check for its absence pass
// for nothing.
class TestTargetLists : public WindowFixture
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void open_data();
    void open();
    void openByShortcutAndDialog();
    void cancelledQuestionChangesNothing();
    void refusedLinesAreReported();
    void unreadableFile_data();
    void unreadableFile();
    void largeListAsksFirst_data();
    void largeListAsksFirst();
    void tooManyTargetsAreRefused_data();
    void tooManyTargetsAreRefused();
    void rangesAskAbove256_data();
    void rangesAskAbove256();
    void subnetFromTheMenu_data();
    void subnetFromTheMenu();
    void fifoIsRefused_data();
    void fifoIsRefused();
    void saveThenOpenGivesTheSameRows();
    void failedSaveKeepsTheOldFile();
    void saveToAFolderThatIsNotThere();
    void pasteWithTheKeyboard();
    void pasteInTheOctetBoxIsTheBoxs();
    void dropFileAndText_data();
    void dropFileAndText();
    void copyAllAddresses();
    void menuOffTheRows();
    void listPathsWriteNoDebugLines();

private:
    QString writeFile(const QString &name, const QByteArray &bytes);
    QMessageBox *messageBox(const QString &objectName);
    void answer(const QString &box, const QString &button);

    std::unique_ptr<QTemporaryDir> folder;
};

void TestTargetLists::init()
{
    folder = std::make_unique<QTemporaryDir>();
    QVERIFY(folder->isValid());
    openWindow();
}

void TestTargetLists::cleanup()
{
    // Tests that end in a report or an error leave its box open, so the boxes go before the window
    // is closed. findChildren returns a list of its own, which deleting the boxes does not change.
    for (QMessageBox *box : window->findChildren<QMessageBox *>())
        delete box;
    closeWindow();
    // The folder goes last, once the window that may have used files in it is closed.
    folder.reset();
}

// Puts the bytes in the test's folder, replacing a file of the same name, and returns the full
// path, or a null string when opening or writing fails. The file is closed when the method
// returns, so the window reads it complete.
QString TestTargetLists::writeFile(const QString &name, const QByteArray &bytes)
{
    const QString path = folder->filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

QMessageBox *TestTargetLists::messageBox(const QString &objectName)
{
    // Lets pending work finish before looking. This matters most for the checks that no box is
    // there: without it they could pass just because the box had not come up yet.
    TargetRows::settle();
    return window->findChild<QMessageBox *>(objectName);
}

void TestTargetLists::answer(const QString &box, const QString &button)
{
    QMessageBox *shown = messageBox(box);
    // A failed check here records the failure and leaves only this helper; the calling test
    // carries on with its next line.
    QVERIFY2(shown && shown->isVisible(), qPrintable(box));
    auto *chosen = shown->findChild<QPushButton *>(button);
    QVERIFY2(chosen, qPrintable(button));
    // A real click on the button, so the window's own handling of the answer runs; settling
    // afterwards gives it time to change the rows.
    QTest::mouseClick(chosen, Qt::LeftButton);
    TargetRows::settle();
}

void TestTargetLists::open_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<QString>("choice"); // the button of the add-or-replace question
    QTest::addColumn<QStringList>("rows");

    QTest::newRow("into an empty table, no question")
        << QStringList() << QByteArray("10.0.0.1 a\n10.0.0.2\n10.0.0.3 c\n") << QString()
        << QStringList{"10.0.0.1|a", "10.0.0.2|", "10.0.0.3|c"};
    // The first three lines make the rows .1, .2, .3. The fourth names .2 again, which moves that
    // row to the top and gives it the name b.
    QTest::newRow("duplicates inside the file are promoted as added ones are")
        << QStringList() << QByteArray("10.0.0.1 a\n10.0.0.2\n10.0.0.3\n10.0.0.2 b\n") << QString()
        << QStringList{"10.0.0.2|b", "10.0.0.1|a", "10.0.0.3|"};
    // .1 is new and goes to the end, .9 is listed and moves to row 0 with its new name, and .2
    // goes to the end: .9, .7, .8, .1, .2.
    QTest::newRow("added after the rows, listed ones promoted")
        << QStringList{"10.0.0.7", "10.0.0.8", "10.0.0.9"}
        << QByteArray("10.0.0.1\n10.0.0.9 nine\n10.0.0.2\n") << QString("addButton")
        << QStringList{"10.0.0.9|nine", "10.0.0.7|", "10.0.0.8|", "10.0.0.1|", "10.0.0.2|"};
    QTest::newRow("a file line already in row 0 stays")
        << QStringList{"10.0.0.7", "10.0.0.8"} << QByteArray("10.0.0.7\n10.0.0.1\n")
        << QString("addButton") << QStringList{"10.0.0.7|", "10.0.0.8|", "10.0.0.1|"};
    QTest::newRow("replacing the rows")
        << QStringList{"10.0.0.7", "10.0.0.8"} << QByteArray("10.0.0.8 eight\n10.0.0.1\n")
        << QString("replaceButton") << QStringList{"10.0.0.8|eight", "10.0.0.1|"};
    QTest::newRow("a zero-padded address names the listed row")
        << QStringList{"10.0.0.7", "10.0.0.8"} << QByteArray("10.0.0.08 eight\n10.0.0.1\n10.0.0.001\n")
        << QString("addButton") << QStringList{"10.0.0.1|", "10.0.0.8|eight", "10.0.0.7|"};
    // The table has a row, yet no question comes up, since the file has no target to add or
    // replace with.
    QTest::newRow("only comments: nothing asked, nothing changed")
        << QStringList{"10.0.0.7"} << QByteArray("# nothing\n") << QString()
        << QStringList{"10.0.0.7|"};
}

void TestTargetLists::open()
{
    QFETCH(QStringList, before);
    QFETCH(QByteArray, list);
    QFETCH(QString, choice);
    QFETCH(QStringList, rows);

    for (const QString &address : before)
        TargetRows::add(*window, address);
    // Gives .9 a latency before the list is opened. It can show only where .9 is already a row,
    // which is what the loop further down relies on.
    MainWindowTestAccess::pingResult(*window, QStringLiteral("10.0.0.9"), 4);
    const QString path = writeFile(QStringLiteral("list.txt"), list);
    window->targetLists()->openFile(path);
    if (!choice.isEmpty())
        answer(QStringLiteral("addOrReplaceQuestion"), choice);
    // Holds in both cases: with no choice the question must not have come up, and with one it must
    // be gone after the answer.
    QVERIFY(!messageBox(QStringLiteral("addOrReplaceQuestion")));
    QCOMPARE(namedRows(*window), rows);
    // New rows show "N/A"; a promoted one keeps its latency.
    for (const QString &row : TargetRows::rows(*window)) {
        // A row reads "address|latency" here, unlike in namedRows(), where the second part is the
        // name.
        const QString address = row.section(QLatin1Char('|'), 0, 0);
        const bool measured = address == QLatin1String("10.0.0.9") && before.contains(address);
        QCOMPARE(row.section(QLatin1Char('|'), 1), measured ? QStringLiteral("4 ms") : QStringLiteral("N/A"));
    }
    // Every row carries its buttons.
    for (int row = 0; row < rows.size(); ++row)
        QVERIFY(TargetRows::button(*window, row, TargetTable::Delete));
}

void TestTargetLists::openByShortcutAndDialog()
{
    const QString path = writeFile(QStringLiteral("list.txt"), "10.0.0.1 a\n10.0.0.2\n");
    QTest::keyClick(window.get(), Qt::Key_O, Qt::ControlModifier);
    // The key press returns with the dialog open, so the dialog does not block and can be found
    // and driven from here.
    auto *dialog = window->findChild<QFileDialog *>(QStringLiteral("openListDialog"));
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    dialog->selectFile(path);
    // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so the file
    // dialog's own version still runs.
    static_cast<QDialog *>(dialog)->accept();
    TargetRows::settle();
    QCOMPARE(namedRows(*window), (QStringList{"10.0.0.1|a", "10.0.0.2|"}));
}

void TestTargetLists::cancelledQuestionChangesNothing()
{
    TargetRows::add(*window, QStringLiteral("10.0.0.7"));
    window->targetLists()->openFile(writeFile(QStringLiteral("list.txt"), "10.0.0.1 a\n"));
    answer(QStringLiteral("addOrReplaceQuestion"), QStringLiteral("cancelButton"));
    QCOMPARE(namedRows(*window), QStringList{"10.0.0.7|"});
    // The last list path is set only by a list that was taken; after a cancel it stays empty, just
    // as the rows stay as they were.
    QCOMPARE(window->targetLists()->lastListPath(), QString());
}

void TestTargetLists::refusedLinesAreReported()
{
    QByteArray list = "10.0.0.1\n";
    for (int i = 0; i < 60; ++i)
        list += "10.0.0." + QByteArray::number(300 + i) + "\n";
    list += "10.0.0.2 two\n";
    window->targetLists()->openFile(writeFile(QStringLiteral("list.txt"), list));
    QCOMPARE(namedRows(*window), (QStringList{"10.0.0.1|", "10.0.0.2|two"}));

    // The expected text is built from a separate parse of the same bytes, so the box must list
    // what the parser refused, with lines as the unit.
    ParsedList parsed;
    QVERIFY(ListParser::parse(list, &parsed));
    QCOMPARE(parsed.refused.size(), 60);
    QMessageBox *report = messageBox(QStringLiteral("listReportMessage"));
    QVERIFY(report);
    QCOMPARE(report->text(), ListReport::refusedText(parsed.refused, ListReport::Unit::Line));
    QVERIFY(report->text().contains(QStringLiteral("第 2 行“10.0.0.300”")));
    // The report names 50 refused lines and sums up the rest: 60 less 50 leaves 10.
    QVERIFY(report->text().endsWith(QStringLiteral("……另有 10 行未列出。")));
}

void TestTargetLists::unreadableFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes"); // the file's content; no file when null
    QTest::addColumn<QString>("message");

    QTest::newRow("missing file") << "missing.txt" << QByteArray() << "无法读取";
    // The length is given because the content ends in zero bytes, at which a plain C string would
    // stop.
    QTest::newRow("binary file") << "image.png" << QByteArray("\x89PNG\r\n\x1a\n\0\0", 10)
                                 << "不是 UTF-8 文本文件";
    // The path "." within the test's folder is the folder itself, so no file is written for this
    // row.
    QTest::newRow("a folder") << "." << QByteArray() << "这是一个文件夹";
}

void TestTargetLists::unreadableFile()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);

    TargetRows::add(*window, QStringLiteral("10.0.0.7"));
    const QString path = bytes.isNull() ? folder->filePath(name) : writeFile(name, bytes);
    window->targetLists()->openFile(path);
    // The table has a row, so a readable list would raise this question. That it does not shows
    // that the file is read before anything is asked.
    QVERIFY(!messageBox(QStringLiteral("addOrReplaceQuestion")));
    QMessageBox *error = messageBox(QStringLiteral("listErrorMessage"));
    QVERIFY(error);
    QVERIFY2(error->text().contains(message), qPrintable(error->text()));
    QCOMPARE(namedRows(*window), QStringList{"10.0.0.7|"});
    QCOMPARE(window->targetLists()->lastListPath(), QString());
}

void TestTargetLists::largeListAsksFirst_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("choice");
    QTest::addColumn<int>("rows");

    // The limit is inclusive for addresses written one by one: 1024 go in unasked, and 1025 is the
    // first count that asks.
    QTest::newRow("1024 new rows: no question") << 1024 << QString() << 1024;
    QTest::newRow("1025 new rows, cancelled") << 1025 << QString("cancelButton") << 0;
    QTest::newRow("2000 new rows, all added") << 2000 << QString("addAllButton") << 2000;
}

void TestTargetLists::largeListAsksFirst()
{
    QFETCH(int, count);
    QFETCH(QString, choice);
    QFETCH(int, rows);

    // The table is empty, so the add-or-replace question cannot come first; the size question is
    // the only one to answer.
    const QStringList addresses = numbered(QStringLiteral("10.0.%1.%2"), 0, count);
    window->targetLists()->openFile(
        writeFile(QStringLiteral("large.txt"), addresses.join(QLatin1Char('\n')).toUtf8()));
    if (!choice.isEmpty())
        answer(QStringLiteral("largeListQuestion"), choice);
    QVERIFY(!messageBox(QStringLiteral("largeListQuestion")));
    QCOMPARE(TargetRows::table(*window)->rowCount(), rows);
    // Compares the addresses in order, not just their number, so a large list must keep the order
    // of its file.
    if (rows > 0)
        QCOMPARE(TargetRows::column(*window, TargetTable::Address), addresses);
}

void TestTargetLists::tooManyTargetsAreRefused_data()
{
    QTest::addColumn<int>("before"); // rows in the table first
    QTest::addColumn<int>("count");  // addresses in the list or paste
    QTest::addColumn<bool>("paste");
    QTest::addColumn<QString>("choice"); // the answer to the add-or-replace question

    // The list alone is over the limit, so it is refused before the add-or-replace question,
    // though the table has a row: neither answer could make it fit.
    QTest::newRow("a list one past the limit") << 1 << ListParser::maxTargets + 1 << false << QString();
    QTest::newRow("a paste one past the limit") << 1 << ListParser::maxTargets + 1 << true << QString();
    // The list fits by itself, so the question is asked. Adding then makes 100 + (max - 99) = max
    // + 1 rows, one too many.
    QTest::newRow("a list that takes the table past it")
        << 100 << ListParser::maxTargets - 99 << false << QString("addButton");
    // The same numbers as above, but pasting can only add, so the refusal comes without a
    // question.
    QTest::newRow("a paste that takes the table past it") << 100 << ListParser::maxTargets - 99 << true
                                                          << QString();
}

void TestTargetLists::tooManyTargetsAreRefused()
{
    QFETCH(int, before);
    QFETCH(int, count);
    QFETCH(bool, paste);
    QFETCH(QString, choice);

    // These rows lie in 10.1 and the new ones in 10.0, so no address is in both and the total is
    // the plain sum.
    const QStringList rows = numbered(QStringLiteral("10.1.%1.%2"), 0, before);
    window->targetLists()->pasteText(rows.join(QLatin1Char(' ')));
    QCOMPARE(TargetRows::table(*window)->rowCount(), before);
    const QString text = numbered(QStringLiteral("10.0.%1.%2"), 0, count).join(QLatin1Char('\n'));
    if (paste)
        window->targetLists()->pasteText(text);
    else
        window->targetLists()->openFile(writeFile(QStringLiteral("large.txt"), text.toUtf8()));
    if (!choice.isEmpty())
        answer(QStringLiteral("addOrReplaceQuestion"), choice);
    // Going over the limit is a refusal and not a matter of choice: the large-list question must
    // not appear beside it.
    QVERIFY(!messageBox(QStringLiteral("largeListQuestion")));
    QMessageBox *refusal = messageBox(QStringLiteral("tooManyTargetsMessage"));
    QVERIFY(refusal);
    QVERIFY2(refusal->text().contains(QString::number(ListParser::maxTargets)), qPrintable(refusal->text()));
    // Nothing is added in part; the rows are exactly those from before.
    QCOMPARE(TargetRows::column(*window, TargetTable::Address), rows);
    QCOMPARE(window->targetLists()->lastListPath(), QString());
}

void TestTargetLists::rangesAskAbove256_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("paste");
    QTest::addColumn<QString>("choice"); // the answer to the question; empty for none
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("refused");

    // The /24 gives its 254 host addresses, without .0 and .255, and the short range gives 2 more.
    // At 256 nothing is asked; once ranges are in play the limit is this one and not the 1024 of
    // plain lists.
    QTest::newRow("256 new rows: no question") << "10.0.0.0/24 10.0.1.1-2" << true << QString() << 256 << false;
    QTest::newRow("257 new rows, cancelled") << "10.0.0.0-10.0.1.0" << true << "cancelButton" << 0 << false;
    QTest::newRow("a /23 from a list, all added") << "10.0.0.0/23 office" << false << "addAllButton" << 510
                                                  << false;
    // A /19 has 8190 host addresses, which is over the limit for the table, so it is refused
    // outright with no question.
    QTest::newRow("a /19 pasted is refused") << "10.0.0.0/19" << true << QString() << 0 << true;
    QTest::newRow("a /16 in a list is refused") << "10.0.0.0/16" << false << QString() << 0 << true;
}

void TestTargetLists::rangesAskAbove256()
{
    QFETCH(QString, text);
    QFETCH(bool, paste);
    QFETCH(QString, choice);
    QFETCH(int, rows);
    QFETCH(bool, refused);

    if (paste)
        window->targetLists()->pasteText(text);
    else
        window->targetLists()->openFile(writeFile(QStringLiteral("ranges.txt"), text.toUtf8()));
    if (!choice.isEmpty())
        answer(QStringLiteral("largeListQuestion"), choice);
    QVERIFY(!messageBox(QStringLiteral("largeListQuestion")));
    QMessageBox *refusal = messageBox(QStringLiteral("tooManyTargetsMessage"));
    // Checks both directions: the refusal appears in the rows that expect it and in none of the
    // others.
    QCOMPARE(refusal != nullptr, refused);
    if (refusal)
        QVERIFY2(refusal->text().contains(QString::number(ListParser::maxTargets)), qPrintable(refusal->text()));
    const QStringList addresses = TargetRows::column(*window, TargetTable::Address);
    QCOMPARE(addresses.size(), rows);
    if (rows > 0) {
        QCOMPARE(addresses.first(), QStringLiteral("10.0.0.1"));
        // The row counts that get here are 256 and 510, so the count tells which text was read:
        // the first ends in the short range, the other at the last host of the /23.
        QCOMPARE(addresses.last(), rows == 256 ? QStringLiteral("10.0.1.2") : QStringLiteral("10.0.1.254"));
    }
}

void TestTargetLists::subnetFromTheMenu_data()
{
    QTest::addColumn<int>("prefix");
    QTest::addColumn<QString>("choice"); // the answer to the large-list question; empty for none
    QTest::addColumn<QStringList>("ends"); // the first and last address of the table
    QTest::addColumn<int>("rows");

    QTest::newRow("/30") << 30 << QString() << QStringList{"10.0.5.77", "10.0.5.78"} << 2;
    // The block is .64 to .79, with the 14 hosts .65 to .78; the address already listed is one of
    // them.
    QTest::newRow("/28") << 28 << QString() << QStringList{"10.0.5.77", "10.0.5.78"} << 14;
    QTest::newRow("/22, all added") << 22 << "addAllButton" << QStringList{"10.0.5.77", "10.0.7.254"} << 1022;
    // Cancelling leaves the row the menu was opened on and adds none of the other 509 hosts.
    QTest::newRow("/23, cancelled") << 23 << "cancelButton" << QStringList{"10.0.5.77", "10.0.5.77"} << 1;
}

// The row's own address stays where it was; the rest of the subnet joins it.
void TestTargetLists::subnetFromTheMenu()
{
    QFETCH(int, prefix);
    QFETCH(QString, choice);
    QFETCH(QStringList, ends);
    QFETCH(int, rows);

    TargetRows::add(*window, QStringLiteral("10.0.5.77"));
    QMenu *menu = ContextMenu::openAt(*window, 0, TargetTable::Address);
    QVERIFY(menu);
    // The actions are found by object name, with the prefix in it: a prefix of 28 chooses
    // addSubnet28Action.
    QVERIFY(ContextMenu::chooseIn(menu, QStringLiteral("addSubnetMenu"), QStringLiteral("addSubnet%1Action").arg(prefix)));
    if (!choice.isEmpty())
        answer(QStringLiteral("largeListQuestion"), choice);
    QVERIFY(!messageBox(QStringLiteral("largeListQuestion")));
    const QStringList addresses = TargetRows::column(*window, TargetTable::Address);
    QCOMPARE(addresses.size(), rows);
    // This checks that the addresses are there, not where they stand; the row count above rules
    // out extra rows.
    QVERIFY(addresses.contains(ends.first()));
    QVERIFY(addresses.contains(ends.last()));
}

void TestTargetLists::fifoIsRefused_data()
{
    QTest::addColumn<bool>("dropped");

    QTest::newRow("opened") << false;
    QTest::newRow("dropped on the window") << true;
}

// Opening a named pipe for reading normally waits until something opens it for writing, and
// nothing does so here. The type must therefore be found out before the open, or the window, and
// this test with it, would hang.
void TestTargetLists::fifoIsRefused()
{
    QFETCH(bool, dropped);

    if (!NamedPipe::supported())
        QSKIP("FIFOs are a POSIX file type");
    TargetRows::add(*window, QStringLiteral("10.0.0.7"));
    NamedPipe fifo(folder->filePath(QStringLiteral("list.txt")));
    QVERIFY(fifo.isValid());
    if (dropped) {
        // The events only point to this data, so it has to outlive both of them.
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(fifo.path())});
        QWidget *viewport = TargetRows::table(*window)->viewport();
        const QPoint where = viewport->rect().center();
        // No mouse is involved: the enter and drop events go straight to the table's viewport,
        // where a user's drag would deliver them.
        QDragEnterEvent enter(where, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &enter);
        QDropEvent drop(where, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &drop);
        // The drop itself is accepted, since it carries a local file. That the file is no list
        // shows only later, in the error box.
        QVERIFY(drop.isAccepted());
    } else {
        window->targetLists()->openFile(fifo.path());
    }
    QMessageBox *error = messageBox(QStringLiteral("listErrorMessage"));
    QVERIFY(error);
    // The whole text is compared, path included, so the opened and the dropped pipe must give the
    // same message.
    QCOMPARE(error->text(), QStringLiteral("无法读取 %1：这不是普通文件（例如命名管道或设备），不是目标列表。")
                                .arg(fifo.path()));
    QVERIFY(!messageBox(QStringLiteral("listReportMessage")));
    QCOMPARE(namedRows(*window), QStringList{"10.0.0.7|"});
    QCOMPARE(window->targetLists()->lastListPath(), QString());
}

void TestTargetLists::saveThenOpenGivesTheSameRows()
{
    // The order is deliberately unsorted, and one address has a leading zero: whatever the table
    // shows for it must come back the same from the file.
    const QStringList addresses{"10.0.0.3", "010.0.0.1", "10.0.0.2", "192.168.1.9"};
    for (const QString &address : addresses)
        TargetRows::add(*window, address);
    TargetNames &names = window->targetLists()->names();
    names.setName(QStringLiteral("10.0.0.3"), QStringLiteral("core switch"));
    names.setName(QStringLiteral("192.168.1.9"), QString::fromUtf8("三楼 打印机"));
    // A name can be held for an address without a row. It must not get into the file, which the
    // check after reopening confirms.
    names.setName(QStringLiteral("10.9.9.9"), QStringLiteral("not in the table"));
    const QString path = folder->filePath(QStringLiteral("saved.txt"));
    QVERIFY(window->targetLists()->saveFile(path));
    // Taken before the window is replaced, as the expected rows. The names reference above belongs
    // to that first window too, so the check below asks the new window for its names.
    const QStringList saved = namedRows(*window);

    // The new window has an empty table, so opening the file asks nothing and the rows can come
    // only from the file.
    openWindow();
    window->targetLists()->openFile(path);
    QCOMPARE(namedRows(*window), saved);
    QCOMPARE(window->targetLists()->names().name(QStringLiteral("10.9.9.9")), QString());
    // No refused lines: what the save writes, names with spaces and Chinese text included, the
    // parser must take whole.
    QVERIFY(!messageBox(QStringLiteral("listReportMessage")));
}

void TestTargetLists::failedSaveKeepsTheOldFile()
{
    const QByteArray old = "10.0.0.1 the old list\n";
    const QString path = writeFile(QStringLiteral("list.txt"), old);
    const QList<ListEntry> entries{{QStringLiteral("10.0.0.2"), QStringLiteral("new"), 1},
                                   {QStringLiteral("10.0.0.3"), QString(), 2}};
    // The disk fills up halfway through.
    QString error;
    // The last argument replaces the step that puts the bytes on the device. This one writes the
    // first half and then returns -1, as a failing write does, so write() has to give up with half
    // the data already out.
    const bool saved = ListFile::write(path, entries, &error, [](QIODevice &device, const QByteArray &bytes) {
        device.write(bytes.left(bytes.size() / 2));
        return qint64(-1);
    });
    QVERIFY(!saved);
    QVERIFY(!error.isEmpty());
    {
        // Closed again before the next save: Windows replaces no open file.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The old content must be there byte for byte, so the new data cannot have been written
        // over the file in place.
        QCOMPARE(file.readAll(), old);
    }
    // No half-written file is left beside it.
    QCOMPARE(QDir(folder->path()).entryList(QDir::Files), QStringList{"list.txt"});

    // The same call without the replaced step must succeed, which shows that the failed save left
    // nothing behind that blocks the next one.
    QVERIFY2(ListFile::write(path, entries, &error), qPrintable(error));
    ParsedList parsed;
    QVERIFY(ListFile::read(path, &parsed, &error));
    QCOMPARE(parsed.entries.size(), 2);
}

void TestTargetLists::saveToAFolderThatIsNotThere()
{
    TargetRows::add(*window, QStringLiteral("10.0.0.1"));
    // Saving does not create missing folders. The caller learns of the failure from the return
    // value and the user from the box; the last list path stays unset.
    QVERIFY(!window->targetLists()->saveFile(folder->filePath(QStringLiteral("no/such/list.txt"))));
    QMessageBox *error = messageBox(QStringLiteral("listErrorMessage"));
    QVERIFY(error);
    QVERIFY(error->text().startsWith(QStringLiteral("无法保存")));
    QCOMPARE(window->targetLists()->lastListPath(), QString());
}

void TestTargetLists::pasteWithTheKeyboard()
{
    TargetRows::add(*window, QStringLiteral("10.0.0.2"));
    TargetRows::add(*window, QStringLiteral("10.0.0.9"));
    QGuiApplication::clipboard()->setText(QStringLiteral("10.0.0.1\r\n10.0.0.9, bogus;10.0.0.3\t10.0.0.256"));
    QTableWidget *table = TargetRows::table(*window);
    // The shortcut goes to whatever has the focus; in an octet box it would be an ordinary text
    // paste, as the next test shows.
    table->setFocus();
    QTest::keyClick(table, Qt::Key_V, Qt::ControlModifier);
    TargetRows::settle();
    // The rows start as .2, .9. Then .1 is added, .9 is already listed and moves to the top, and
    // .3 is added: .9, .2, .1, .3.
    QCOMPARE(TargetRows::column(*window, TargetTable::Address),
             (QStringList{"10.0.0.9", "10.0.0.2", "10.0.0.1", "10.0.0.3"}));
    QMessageBox *report = messageBox(QStringLiteral("listReportMessage"));
    QVERIFY(report);
    QCOMPARE(report->text(), ListReport::refusedText(
                                 {{3, QStringLiteral("bogus"), ListParser::refusal(QStringLiteral("bogus"))},
                                  {5, QStringLiteral("10.0.0.256"),
                                   ListParser::refusal(QStringLiteral("10.0.0.256"))}},
                                 ListReport::Unit::Item));
    // Pasting adds: nothing asks whether to replace.
    QVERIFY(!messageBox(QStringLiteral("addOrReplaceQuestion")));
}

// The other side of the paste shortcut: while an octet box has the focus, Ctrl+V belongs to the
// box and must add no row.
void TestTargetLists::pasteInTheOctetBoxIsTheBoxs()
{
    QGuiApplication::clipboard()->setText(QStringLiteral("10.0.0.1"));
    QLineEdit *box = MainWindowTestAccess::form(*window)->targetIPPart1;
    box->clear();
    box->setFocus();
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    TargetRows::settle();
    // The box takes the text whole, so its length is not cut to the three digits of an octet.
    QCOMPARE(box->text(), QStringLiteral("10.0.0.1"));
    QCOMPARE(TargetRows::table(*window)->rowCount(), 0);
}

void TestTargetLists::dropFileAndText_data()
{
    QTest::addColumn<bool>("asFile");
    QTest::addColumn<QStringList>("rows");

    QTest::newRow("a list file") << true << QStringList{"10.0.0.1|one", "10.0.0.2|"};
    QTest::newRow("text") << false << QStringList{"10.0.0.5|", "10.0.0.6|"};
}

void TestTargetLists::dropFileAndText()
{
    QFETCH(bool, asFile);
    QFETCH(QStringList, rows);

    auto *data = new QMimeData;
    if (asFile)
        data->setUrls({QUrl::fromLocalFile(writeFile(QStringLiteral("list.txt"), "10.0.0.1 one\n10.0.0.2\n"))});
    else
        data->setText(QStringLiteral("10.0.0.5, 10.0.0.6"));
    QWidget *viewport = TargetRows::table(*window)->viewport();
    const QPoint where = viewport->rect().center();
    QDragEnterEvent enter(where, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    // In a real drag the drop is delivered only if the enter event was accepted, so this is
    // checked first.
    QVERIFY(enter.isAccepted());
    QDropEvent drop(where, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    QVERIFY(drop.isAccepted());
    TargetRows::settle();
    QCOMPARE(namedRows(*window), rows);
    // Nothing takes ownership of the data, and both events point to it, so it is deleted after the
    // last of them is handled.
    delete data;
}

void TestTargetLists::copyAllAddresses()
{
    for (const QString &address : QStringList{"10.0.0.3", "10.0.0.1", "10.0.0.2"})
        TargetRows::add(*window, address);
    QGuiApplication::clipboard()->clear();
    window->targetLists()->copyAllAddresses();
    // The order is that of the rows, not sorted, and each address ends in a line break, the last
    // one too.
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("10.0.0.3\n10.0.0.1\n10.0.0.2\n"));
    // Pasted back, they are the same list.
    openWindow();
    // The clipboard belongs to the application and not to the window, so the text is still there
    // after the first window is replaced.
    window->targetLists()->pasteText(QGuiApplication::clipboard()->text());
    QCOMPARE(TargetRows::column(*window, TargetTable::Address),
             (QStringList{"10.0.0.3", "10.0.0.1", "10.0.0.2"}));
}

void TestTargetLists::menuOffTheRows()
{
    // The table is empty, so the middle of the viewport lies on no row, and the menu must leave
    // out the entries that act on a row.
    QWidget *viewport = TargetRows::table(*window)->viewport();
    const QPoint position = viewport->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, position, viewport->mapToGlobal(position));
    QApplication::sendEvent(viewport, &event);
    // The menu is open without blocking, since sendEvent has returned. The active popup is the way
    // to get at it.
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    QVERIFY(menu);
    QStringList names;
    for (QAction *action : menu->actions()) {
        if (!action->isSeparator())
            names.append(action->objectName());
    }
    // Object names are compared rather than the translated texts, so the wording can change
    // freely; a new entry or a new order needs a change here.
    QCOMPARE(names, (QStringList{"copyAllAddressesAction", "pasteAddressesAction",
                                 "openListAction", "saveListAction", "rememberListAction",
                                 "eventsAction", "preferencesAction"}));
    menu->close();
}

void TestTargetLists::listPathsWriteNoDebugLines()
{
    // Set up after init() has opened the window, so it catches only what the list calls below
    // write.
    MessageCapture capture;
    // One good line and one bad, so opening runs both the adding of rows and the report of refused
    // lines. The calls after it take in a paste with a refused item, a save, a copy and a file
    // that cannot be read.
    const QString path = writeFile(QStringLiteral("list.txt"), "10.0.0.1 a\nbad\n");
    window->targetLists()->openFile(path);
    window->targetLists()->pasteText(QStringLiteral("10.0.0.2 nonsense"));
    QVERIFY(window->targetLists()->saveFile(folder->filePath(QStringLiteral("saved.txt"))));
    window->targetLists()->copyAllAddresses();
    window->targetLists()->openFile(folder->filePath(QStringLiteral("missing.txt")));
    // Problems are for the message boxes; the log must stay empty even on the paths that fail.
    QCOMPARE(capture.lines(), QStringList());
}

// Widgets, the clipboard and the dialogs need a full QApplication, which this macro creates.
QTEST_MAIN(TestTargetLists)
#include "tst_targetlists.moc"
