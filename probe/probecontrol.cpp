// Starting and stopping the probes.
#include "app/mainwindow.h"

void MainWindow::on_startPingButton_clicked() {}
void MainWindow::disposeWorker(PingWorker *) {}
