// SPDX-License-Identifier: MIT
#include "app/mainwindow.h"

#include "logging/logwriter.h"
#include "platform/logsink.h"
#include "platform/processlimits.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // A whole /24 needs a few hundred descriptors, more than many soft limits give.
    ProcessLimits::raiseOpenFileLimit();
    // Debug lines must not hold up the window when nobody reads them.
    LogWriter log(LogSink::write, LogWriter::defaultCapacity, LogSink::prepareWriterThread);
    log.installAsMessageHandler();

    QApplication application(argc, argv);
    MainWindow window;
    window.show();
    return application.exec();
}
