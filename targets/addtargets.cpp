// Adding targets singly or by whole /24 network.
#include "app/mainwindow.h"

void MainWindow::on_addTargetButton_clicked() {}
void MainWindow::on_addAllTargetButton_clicked() {}
