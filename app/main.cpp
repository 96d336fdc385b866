// SPDX-License-Identifier: MIT
#include "app/headlessservice.h"
#include "app/mainwindow.h"
#include "app/startoptions.h"
#include "app/startup.h"
#include "app/toolkittranslation.h"

#include "debuglines/debuglinewriter.h"
#include "platform/logsink.h"
#include "platform/processlimits.h"
#include "platform/quitsignals.h"
#include "trace/tracecommand.h"

#include <QApplication>
#include <QTextStream>

#include <cstdio>

namespace {
// Read before any application object exists: the toolkit's options are
// still among them.
StartOptions earlyOptions(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return StartOptions::parse(arguments);
}

// --help and --version answer before the toolkit looks for a display.
bool answeredAtOnce(const StartOptions &early)
{
    if (!early.help && !early.version)
        return false;
    QTextStream out(stdout);
    out << (early.help ? StartOptions::usage() : StartOptions::versionText());
    return true;
}
} // namespace

int main(int argc, char *argv[])
{
    const StartOptions early = earlyOptions(argc, argv);
    if (answeredAtOnce(early))
        return 0;
    // A whole /24 needs a few hundred descriptors, more than many soft limits give.
    ProcessLimits::raiseOpenFileLimit();
    // Debug lines must not hold up the window when nobody reads them.
    DebugLineWriter log(LogSink::write, DebugLineWriter::defaultCapacity, LogSink::prepareWriterThread);
    log.installAsMessageHandler();

    // Without a window there is no toolkit to take options: the early
    // reading is the whole command line.
    if (early.traceRequested)
        return TraceCommand::run(argc, argv, early.trace, early.traceRounds, !early.traceNumeric);
    if (early.headless)
        return HeadlessService::run(argc, argv, early);

    QApplication application(argc, argv);
    // Without it the standard buttons and dialogs stay English, nothing worse.
    ToolkitTranslation::install(application);
    // Before the window: a request to end must find it handled. Outlives the
    // window, so a second request while it closes is ignored, not fatal.
    QuitSignals quit;
    quit.install();
    MainWindow window;
    // As if closed by hand: workers stopped, the log file and the debug
    // lines written out, status 0.
    QObject::connect(&quit, &QuitSignals::quitRequested, &window, &QWidget::close);
    {
        // What the toolkit left of the command line is the program's own.
        QTextStream errors(stderr);
        StartUp::prepare(window, StartOptions::parse(QCoreApplication::arguments()), errors);
    }
    window.show();
    return application.exec();
}
