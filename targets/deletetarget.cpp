// Deleting one target together with its probe.
#include "app/mainwindow.h"

void MainWindow::onDeleteClicked(int) {}
