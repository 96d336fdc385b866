// SPDX-License-Identifier: MIT
// Times the target table operations on a full /24 (255 rows), and opening,
// pasting and saving a list of 1,024 targets.
// Run it inside the test namespace so that lo carries 127.1.2.3/24:
//   sh tests/support/netns-run.sh build-bench/bench/bench_targettable [runs [name filter]]
// It only fills the table; it sends no traffic.
#include "app/mainwindow.h"
#include "benchsupport.h"
#include "lists/listfile.h"
#include "lists/pastesplitter.h"
#include "lists/targetlists.h"
#include "targets/targettable.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Times in milliseconds over all runs of one case. The two medians are taken from separately
// sorted lists, so they may belong to different runs, and their difference is not the event time
// of one run.
struct Timing
{
    double median;
    double max;
    double callMedian; // the operation alone, before the event loop catches up
};

// Needs at least one run, since the medians and the maximum index into the lists; main raises the
// count to 1 or more.
Timing measure(int runs, const std::function<void()> &setUp, const std::function<void()> &operation)
{
    std::vector<double> totals;
    std::vector<double> calls;
    for (int run = 0; run < runs; ++run) {
        setUp();
        // Events that setUp queued are handled here, before the clock starts, so they are not
        // charged to the operation.
        drainEvents();
        QElapsedTimer timer;
        timer.start();
        operation();
        // The timer runs on after this reading, so the total taken below includes the call.
        calls.push_back(timer.nsecsElapsed() / 1e6);
        drainEvents();
        totals.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(totals.begin(), totals.end());
    std::sort(calls.begin(), calls.end());
    // Sorting puts the largest total last. Nine runs give index 4, the middle one; an even count
    // gives the upper of the two middle values, index 2 of four.
    return {totals[totals.size() / 2], totals.back(), calls[calls.size() / 2]};
}

// The slot is found by its name at run time, so a renamed slot must be renamed here too; the
// compiler will not notice. The direct connection runs it before this returns, which puts its work
// inside the call time.
void invoke(MainWindow &window, const char *slot)
{
    QMetaObject::invokeMethod(&window, slot, Qt::DirectConnection);
}

} // namespace

int main(int argc, char *argv[])
{
    // Qt picks its platform plugin while QApplication is constructed, so this has to come first.
    // It replaces a value from the environment.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    // Text that is not a number converts to 0 and so becomes one run.
    const int runs = argc > 1 ? qMax(1, QString::fromLocal8Bit(argv[1]).toInt()) : 9;
    // Optional: only the operations whose name contains this text.
    const QString only = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    qInstallMessageHandler(quietHandler);

    MainWindow window;
    window.show();
    QApplication::setActiveWindow(&window);
    drainEvents();
    if (!chooseTestSubnet(window, "bench_targettable"))
        return 1;
    // These names must match the object names in the window, as findChild returns null for an
    // unknown one.
    auto *table = window.findChild<QTableWidget *>(QStringLiteral("pingResultArea"));
    auto *mode1 = window.findChild<QRadioButton *>(QStringLiteral("radioButton1Time"));
    auto *mode5 = window.findChild<QRadioButton *>(QStringLiteral("radioButton5Time"));

    const auto empty = [&] { invoke(window, "on_deleteAllTargetButton_clicked"); };
    // Only the row count is checked, so rows keep whatever order earlier runs left. The pin and
    // move cases therefore act on a position, not on a certain host.
    const auto full = [&] {
        if (table->rowCount() != 255) {
            empty();
            invoke(window, "on_addAllTargetButton_clicked");
        }
    };
    // Each host gets its own number as the result, 1 to 255.
    const auto results = [&] {
        for (int host = 1; host <= 255; ++host)
            QMetaObject::invokeMethod(&window, "onPingResult", Qt::DirectConnection,
                                      Q_ARG(QString, QStringLiteral("127.1.2.%1").arg(host)),
                                      Q_ARG(int, host));
    };
    // Kept across runs so that every run switches to the other mode.
    bool fiveSamples = false;

    // A list of 1,024 named targets, four /24 networks' worth.
    constexpr int listRows = 1024;
    QTemporaryDir folder;
    QString listText;
    for (int i = 0; i < listRows; ++i)
        listText += QStringLiteral("10.9.%1.%2 host-%3\n").arg(i / 256).arg(i % 256).arg(i);
    const QString listPath = folder.filePath(QStringLiteral("list.txt"));
    {
        // The inner block closes the file, and so writes out its buffer, before any case reads it.
        QFile file(listPath);
        if (!file.open(QIODevice::WriteOnly) || file.write(listText.toUtf8()) < 0) {
            std::fprintf(stderr, "bench_targettable: cannot write %s\n", qPrintable(listPath));
            return 1;
        }
    }
    // Works on a copy because replace changes the string in place.
    const QString pasted = QString(listText).replace(QRegularExpression(QStringLiteral(" host-\\d+")), QString());
    TargetLists *lists = window.targetLists();
    // Any 1,024 rows will do, so those left by the paste case are not loaded again.
    const auto listed = [&] {
        if (table->rowCount() != listRows) {
            empty();
            lists->openFile(listPath);
        }
    };

    struct Case
    {
        const char *name;
        std::function<void()> setUp;
        std::function<void()> operation;
    };
    // The lambdas hold references to main's locals. The table carries over from case to case, and
    // each setUp restores what its case needs, so a filter may skip any of them.
    const std::vector<Case> cases = {
        {"add-all, empty table", empty, [&] { invoke(window, "on_addAllTargetButton_clicked"); }},
        {"add-all, 255 rows listed", full, [&] { invoke(window, "on_addAllTargetButton_clicked"); }},
        {"pin row 200 of 255", full,
         [&] { QMetaObject::invokeMethod(&window, "onPinToTopClicked", Q_ARG(int, 200)); }},
        {"pin row 200 of 255 by its focused button", full,
         [&] {
             auto *button =
                 qobject_cast<QPushButton *>(table->cellWidget(200, TargetTable::PinToTop));
             // Taking the focus first is what sets this case apart from the one above; the button
             // lookup is timed as well.
             button->setFocus(Qt::MouseFocusReason);
             button->click();
         }},
        {"move up row 128 of 255", full,
         [&] { QMetaObject::invokeMethod(&window, "onMoveUpClicked", Q_ARG(int, 128)); }},
        {"move down row 128 of 255", full,
         [&] { QMetaObject::invokeMethod(&window, "onMoveDownClicked", Q_ARG(int, 128)); }},
        {"updateTableButtons, 255 rows", full, [&] { invoke(window, "updateTableButtons"); }},
        {"delete all, 255 rows", full, empty},
        {"onPingResult x255, 255 rows", full, results},
        {"open a 1,024-line list, empty table", empty, [&] { lists->openFile(listPath); }},
        {"paste 1,024 addresses, empty table", empty, [&] { lists->pasteText(pasted); }},
        {"updateTableButtons, 1,024 rows", listed, [&] { invoke(window, "updateTableButtons"); }},
        {"read and check the 1,024-line list alone", [] {},
         [&] {
             ParsedList parsed;
             QString error;
             ListFile::read(listPath, &parsed, &error);
         }},
        {"split and check 1,024 pasted addresses alone", [] {},
         [&] { PasteSplitter::split(pasted); }},
        {"save 1,024 rows", listed,
         [&] { lists->saveFile(folder.filePath(QStringLiteral("saved.txt"))); }},
        {"mode switch (two toggles), 255 buffers", [&] { full(); results(); },
         [&] {
             // The flag flips first, so the first run selects mode5.
             fiveSamples = !fiveSamples;
             (fiveSamples ? mode5 : mode1)->setChecked(true);
         }},
    };

    QTextStream out(stdout);
    // Times include the event processing that the operation causes (deferred
    // deletions, layout, paint); the last column is the call alone.
    out << QStringLiteral("%1 %2 %3 %4\n")
               .arg(QStringLiteral("operation"), -42)
               .arg(QStringLiteral("median ms"), 10)
               .arg(QStringLiteral("max ms"), 10)
               .arg(QStringLiteral("call ms"), 10);
    for (const Case &benchCase : cases) {
        // Without a filter the text is empty, which every name contains, so all cases run. The
        // match is case-sensitive.
        if (!QString::fromUtf8(benchCase.name).contains(only))
            continue;
        const Timing timing = measure(runs, benchCase.setUp, benchCase.operation);
        out << QStringLiteral("%1 %2 %3 %4\n")
                   .arg(QString::fromUtf8(benchCase.name), -42)
                   .arg(timing.median, 10, 'f', 2)
                   .arg(timing.max, 10, 'f', 2)
                   .arg(timing.callMedian, 10, 'f', 2);
        // Shows each row as soon as its case is done.
        out.flush();
    }
    return 0;
}
