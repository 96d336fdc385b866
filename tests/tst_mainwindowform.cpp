// SPDX-License-Identifier: MIT
// The main window as built: form widgets, title, table header, by-name
// connections, construction order and the always-on-top switch.
#include "app/mainwindow.h"
#include "support/mainwindowtestaccess.h"
#include "support/messagecapture.h"
#include "support/windowfixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QToolBar>
#include <QtTest>

#include <memory>

namespace {
// Builds a real main window for a test, compares what construction left behind with values written
// out here, then drives a few controls and checks the effect. MainWindowTestAccess hands out the
// window's form and inner state, while findChild covers lookup by object name. Log lines are
// evidence too: the capture starts ahead of the window, and the tests of the always-on-top
// messages clear it just before acting. The window starts hidden, so tests that depend on
// visibility show it and wait for exposure first.
const QString contactPrefix = QStringLiteral("任何问题，或建议，请联系作者：");
}

// Qt Test runs the private slots as tests, and a slot ending in _data fills the rows for its
// namesake. init() and cleanup() run around each row, so no row sees a window changed by an
// earlier one.
class TestMainWindowForm : public WindowFixture
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void widgets_data();
    void widgets();
    void widgetSetIsExactlyTheForm();
    void contactLine();
    void windowGeometryAndTitle();
    void objectNameRule_data();
    void objectNameRule();
    void tableHeader();
    void initialState();
    void constructionRunsNoModeChange();
    void byNameConnections();
    void alwaysOnTop_data();
    void alwaysOnTop();
    void alwaysOnTopRoundTripKeepsOtherFlags();
    void checkBoxClickPassesCheckState();

private:
    // Held by pointer so that init() and cleanup() set its lifetime; the test object itself lives
    // through the whole run.
    std::unique_ptr<MessageCapture> capture;
};

void TestMainWindowForm::init()
{
    // Before the window, whose construction writes no line.
    capture = std::make_unique<MessageCapture>();
    openWindow(Shown::No);
}

void TestMainWindowForm::cleanup()
{
    // The window goes first, so the capture outlives it just as it preceded it.
    closeWindow();
    capture.reset();
}

// One row per named widget, 18 in all; label_4 is checked elsewhere because its full text is not
// fixed here. Positions are relative to the central widget and the address fields abut:
// targetIPPart1 spans x 5 to 75, the dot label takes 75 to 85, and targetIPPart2 starts at 85.
void TestMainWindowForm::widgets_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("centred");
    QTest::addColumn<bool>("checked");

    // The two defaults keep most rows short. The row's name doubles as the object name to look up,
    // so a renamed widget fails under its own label.
    auto row = [](const char *name, const char *cls, int x, int y, int w, int h, const QString &text,
                  bool centred = false, bool checked = false) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(cls)
                            << QRect(x, y, w, h) << text << centred << checked;
    };
    row("startPingButton", "QPushButton", 5, 3, 110, 40, QStringLiteral("开始"));
    row("interfaceComboBox", "QComboBox", 120, 2, 410, 41, QString());
    row("ipAddressComboBox", "QComboBox", 540, 2, 410, 41, QString());
    row("targetIPPart1", "QLineEdit", 5, 46, 70, 40, QString(), true);
    row("targetIPPart2", "QLineEdit", 85, 46, 70, 40, QString(), true);
    row("targetIPPart3", "QLineEdit", 165, 46, 70, 40, QString(), true);
    row("targetIPPart4", "QLineEdit", 245, 46, 70, 40, QString(), true);
    row("label", "QLabel", 75, 46, 10, 40, QStringLiteral("."), true);
    row("label_2", "QLabel", 155, 46, 10, 40, QStringLiteral("."), true);
    row("label_3", "QLabel", 235, 46, 10, 40, QStringLiteral("."), true);
    row("addTargetButton", "QPushButton", 320, 46, 110, 40, QStringLiteral("添加IP"));
    row("addAllTargetButton", "QPushButton", 430, 46, 110, 40, QStringLiteral("添加全网段"));
    row("radioButton1Time", "QRadioButton", 660, 46, 100, 40, QStringLiteral("实时延迟"), false, true);
    row("radioButton3Time", "QRadioButton", 760, 46, 100, 40, QStringLiteral("三次平均"));
    row("radioButton5Time", "QRadioButton", 860, 46, 100, 40, QStringLiteral("五次平均"));
    row("pingResultArea", "QTableWidget", 5, 90, 951, 411, QString());
    row("deleteAllTargetButton", "QPushButton", 540, 46, 110, 40, QStringLiteral("删除所有"));
    row("checkBox", "QCheckBox", 870, 500, 90, 20, QStringLiteral("置顶窗口"));
}

void TestMainWindowForm::widgets()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    QFETCH(bool, centred);
    QFETCH(bool, checked);

    // The search covers the whole widget tree, so the parent check below is what pins the widget
    // directly to the central widget.
    QWidget *widget = window->findChild<QWidget *>(name);
    QVERIFY(widget);
    // An exact class name is stricter than the casts below, which would also accept a subclass.
    QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), className);
    QCOMPARE(widget->parentWidget(), window->centralWidget());
    QCOMPARE(widget->geometry(), geometry);

    // Push buttons, radio buttons and the check box all pass through this branch; a button that is
    // not checkable reports false, matching the default. Combo boxes and the table match no branch
    // and get the common checks alone.
    if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
        QCOMPARE(button->text(), text);
        QCOMPARE(button->isChecked(), checked);
    } else if (auto *label = qobject_cast<QLabel *>(widget)) {
        QCOMPARE(label->text(), text);
        QCOMPARE(label->alignment(), centred ? Qt::Alignment(Qt::AlignCenter) : Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    } else if (auto *edit = qobject_cast<QLineEdit *>(widget)) {
        QCOMPARE(edit->alignment(), Qt::Alignment(Qt::AlignCenter));
        // 32767 is Qt's default maximum, so together with the missing validator and mask this
        // shows that the field itself restricts no input.
        QCOMPARE(edit->maxLength(), 32767);
        QVERIFY(!edit->validator());
        QVERIFY(edit->inputMask().isEmpty());
    }
    QVERIFY(widget->isEnabled());
    QVERIFY(widget->toolTip().isEmpty());
    QVERIFY(widget->styleSheet().isEmpty());
}

void TestMainWindowForm::widgetSetIsExactlyTheForm()
{
    MainWindowForm *form = MainWindowTestAccess::form(*window);
    QCOMPARE(form->centralwidget, window->centralWidget());
    QCOMPARE(form->centralwidget->objectName(), QStringLiteral("centralwidget"));
    // menuBar() creates a bar when the window has none, so comparing pointers proves that the
    // form's own bar is the installed one.
    QCOMPARE(form->menubar, window->menuBar());
    QCOMPARE(form->menubar->objectName(), QStringLiteral("menubar"));
    QCOMPARE(form->menubar->parentWidget(), window.get());
    QVERIFY(form->menubar->actions().isEmpty());
    // Searched for as a child because calling statusBar() would create the very object whose
    // absence is being tested.
    QVERIFY(!window->findChild<QStatusBar *>());
    QVERIFY(!window->findChild<QToolBar *>());
    // The 19 widgets on the central widget, and only those (row buttons come later).
    QCOMPARE(form->centralwidget->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly).size(), 19);
    QCOMPARE(form->label_4->geometry(), QRect(10, 500, 940, 21));
    QCOMPARE(form->label_4->parentWidget(), form->centralwidget);
}

void TestMainWindowForm::contactLine()
{
    const QString text = MainWindowTestAccess::form(*window)->label_4->text();
    QVERIFY2(text.startsWith(contactPrefix), qPrintable(text));
    // Strictly longer than the prefix: a label holding the prefix alone passes the first check and
    // fails here.
    QVERIFY2(text.size() > contactPrefix.size(), "contact details follow the prefix");
}

void TestMainWindowForm::windowGeometryAndTitle()
{
    // setupUi() by itself leaves the title "MainWindow", as objectNameRule() shows, so this title
    // has to be set after it or it would be overwritten.
    QCOMPARE(window->windowTitle(), QStringLiteral("Zentiro"));
    QCOMPARE(window->size(), QSize(960, 540));
    QVERIFY(!window->parent());
    QCOMPARE(window->objectName(), QStringLiteral("MainWindow"));
    QVERIFY(window->inherits("MainWindow"));
    QCOMPARE(window->metaObject()->className(), "MainWindow");
}

void TestMainWindowForm::objectNameRule_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::newRow("empty name becomes MainWindow") << QString() << QStringLiteral("MainWindow");
    QTest::newRow("a set name is kept") << QStringLiteral("monitor") << QStringLiteral("monitor");
}

void TestMainWindowForm::objectNameRule()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    // A plain QMainWindow isolates the form from whatever the application's window does around
    // setupUi().
    QMainWindow host;
    host.setObjectName(before);
    MainWindowForm form;
    form.setupUi(&host);
    QCOMPARE(host.objectName(), after);
    // The title is set in both rows, whether or not the object name was kept.
    QCOMPARE(host.windowTitle(), QStringLiteral("MainWindow"));
}

void TestMainWindowForm::tableHeader()
{
    QTableWidget *table = MainWindowTestAccess::form(*window)->pingResultArea;
    const QStringList labels = {QStringLiteral("目标IP"), QStringLiteral("延迟"), QStringLiteral("上移"),
                                QStringLiteral("下移"), QStringLiteral("置顶"), QStringLiteral("删除")};
    const int widths[] = {340, 170, 85, 85, 85, 85};
    QCOMPARE(table->columnCount(), 6);
    QCOMPARE(table->rowCount(), 0);
    for (int column = 0; column < 6; ++column) {
        QCOMPARE(table->horizontalHeaderItem(column)->text(), labels.at(column));
        QCOMPARE(table->columnWidth(column), widths[column]);
        // Fixed sections cannot be dragged by the user, so the widths above hold until code
        // changes them.
        QCOMPARE(table->horizontalHeader()->sectionResizeMode(column), QHeaderView::Fixed);
    }
}

void TestMainWindowForm::initialState()
{
    MainWindowForm *form = MainWindowTestAccess::form(*window);
    QVERIFY(form->radioButton1Time->isChecked());
    QVERIFY(!form->radioButton3Time->isChecked());
    QVERIFY(!form->radioButton5Time->isChecked());
    QVERIFY(!form->checkBox->isChecked());
    QCOMPARE(form->startPingButton->text(), QStringLiteral("开始"));
    QVERIFY(MainWindowTestAccess::workers(*window).isEmpty());
    QVERIFY(MainWindowTestAccess::latencyBuffers(*window).isEmpty());
    // A buffer size of 1 has to agree with the radio button checked at the start.
    QCOMPARE(MainWindowTestAccess::bufferSize(*window), 1);
    QVERIFY(!(window->windowFlags() & Qt::WindowStaysOnTopHint));
}

void TestMainWindowForm::constructionRunsNoModeChange()
{
    // init() built the window while the capture was running.
    QVERIFY2(capture->linesStartingWith(QStringLiteral("Delay mode changed")).isEmpty(),
             qPrintable(capture->lines().join(QLatin1Char('\n'))));
    QVERIFY(capture->lines().isEmpty());
}

void TestMainWindowForm::byNameConnections()
{
    // Each click reaches its slot exactly once: two runs of the start/stop
    // slot per click would leave the caption unchanged.
    QPushButton *start = MainWindowTestAccess::form(*window)->startPingButton;
    // The second click also leaves the window stopped before cleanup() closes it.
    QTest::mouseClick(start, Qt::LeftButton);
    QCOMPARE(start->text(), QStringLiteral("停止"));
    QTest::mouseClick(start, Qt::LeftButton);
    QCOMPARE(start->text(), QStringLiteral("开始"));
}

// The numbers are Qt::CheckState values: 0 unchecked, 1 partially checked, 2 checked. The row for
// 1 catches a slot that treats any nonzero state as on.
void TestMainWindowForm::alwaysOnTop_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("onTop");
    QTest::addColumn<QString>("line");
    QTest::newRow("checked") << 2 << true << QStringLiteral("Window set to always on top");
    QTest::newRow("unchecked") << 0 << false << QStringLiteral("Window set to normal");
    QTest::newRow("partially checked is normal") << 1 << false << QStringLiteral("Window set to normal");
}

void TestMainWindowForm::alwaysOnTop()
{
    QFETCH(int, state);
    QFETCH(bool, onTop);
    QFETCH(QString, line);

    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    capture->clear();
    // Calling the slot by name reaches state 1, which an ordinary two-state box never sends. The
    // call fails if no invokable method has this name and an int parameter. It runs directly in
    // the same thread, so the result can be checked at once.
    QVERIFY(QMetaObject::invokeMethod(window.get(), "on_checkBox_stateChanged", Q_ARG(int, state)));
    QCOMPARE(bool(window->windowFlags() & Qt::WindowStaysOnTopHint), onTop);
    // Changing window flags hides a widget in Qt, so the slot has to show the window again.
    QVERIFY(window->isVisible());
    QCOMPARE(capture->lines(), QStringList{line});
}

void TestMainWindowForm::alwaysOnTopRoundTripKeepsOtherFlags()
{
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // Taken after showing, so the comparisons start from the flags of a visible window. Equality
    // on the whole set catches a slot that replaces the flags instead of changing one bit.
    const Qt::WindowFlags before = window->windowFlags();
    QCheckBox *checkBox = MainWindowTestAccess::form(*window)->checkBox;
    checkBox->setChecked(true);
    QCOMPARE(window->windowFlags(), before | Qt::WindowStaysOnTopHint);
    QVERIFY(window->isVisible());
    checkBox->setChecked(false);
    QCOMPARE(window->windowFlags(), before);
    QVERIFY(window->isVisible());
}

void TestMainWindowForm::checkBoxClickPassesCheckState()
{
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QCheckBox *checkBox = MainWindowTestAccess::form(*window)->checkBox;
    capture->clear();
    QTest::mouseClick(checkBox, Qt::LeftButton);
    // The flag change hides and reshows the window, so this lets events run until it is visible
    // before the next click.
    QTRY_VERIFY(window->isVisible());
    QTest::mouseClick(checkBox, Qt::LeftButton);
    // Were the first click to pass a bool as 1 rather than state 2, its line would be the normal
    // one. Exactly two entries also show that each click reached the slot once.
    QCOMPARE(capture->lines(), (QStringList{QStringLiteral("Window set to always on top"),
                                            QStringLiteral("Window set to normal")}));
}

// Creates the QApplication that widgets need before the first one is constructed.
QTEST_MAIN(TestMainWindowForm)
#include "tst_mainwindowform.moc"
