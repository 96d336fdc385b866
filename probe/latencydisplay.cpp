// Latency samples, averaging and display.
#include "app/mainwindow.h"

void MainWindow::onPingResult(QString, int) {}
void MainWindow::onDelayModeChanged() {}
void MainWindow::removeInactiveBuffers() {}
