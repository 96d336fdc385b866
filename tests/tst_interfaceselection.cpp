#include <QtTest>
#include "app/mainwindow.h"
class TestInterfaceSelection : public QObject { Q_OBJECT private slots: void placeholder() { MainWindow w; } };
QTEST_MAIN(TestInterfaceSelection)
#include "tst_interfaceselection.moc"
