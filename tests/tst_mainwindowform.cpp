#include <QtTest>
#include "app/mainwindow.h"
class TestMainWindowForm : public QObject { Q_OBJECT private slots: void placeholder() { MainWindow w; } };
QTEST_MAIN(TestMainWindowForm)
#include "tst_mainwindowform.moc"
