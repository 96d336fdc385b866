// Target table rows and their buttons.
#include "app/mainwindow.h"

void MainWindow::updateTableButtons() {}
void MainWindow::onMoveUpClicked(int) {}
void MainWindow::onMoveDownClicked(int) {}
void MainWindow::onPinToTopClicked(int) {}
void MainWindow::on_deleteAllTargetButton_clicked() {}
