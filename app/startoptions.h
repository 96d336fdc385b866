// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_STARTOPTIONS_H
#define ZENTIRO_STARTOPTIONS_H

#include <QString>
#include <QStringList>

// The program's own command line: zentiro [--start] [LIST], zentiro
// --headless LIST, --metrics-listen ADDRESS:PORT with either, --help and
// --version. Read after the toolkit has taken the arguments it knows.
class StartOptions
{
public:
    // arguments[0] is the program.
    static StartOptions parse(const QStringList &arguments);
    static QString usage();
    static QString versionText();
    // The line for standard error when the endpoint asked for can't listen.
    static QString metricsFailure(const QString &addressPort, const QString &error);

    bool help = false;
    bool version = false;
    bool start = false;
    // Probing without a window: needs a list.
    bool headless = false;
    // --metrics-listen was given: the endpoint is wanted at metricsListen,
    // which may be empty when no value came with it.
    bool metricsRequested = false;
    QString metricsListen;
    // --settings FILE: the settings file whose alert channels the program
    // without a window uses; empty for the user's own.
    bool settingsRequested = false;
    QString settingsFile;
    // --store DIR: every result kept in a sample store in DIR.
    QString store;
    QString list;
    // --trace TARGET [--rounds N] [--numeric]: a route report, then exit.
    bool traceRequested = false;
    QString trace;
    int traceRounds = 10;
    bool traceNumeric = false;
    // --trace-outages: a short trace toward each target as it goes down,
    // its last answering hop noted in the event log.
    bool traceOutages = false;
    // One line each for standard error: what was not understood and ignored.
    QStringList problems;

private:
    void take(const QString &argument, bool optionsEnded);
    bool takeTrace(const QString &argument, const QStringList &arguments, int *i);
    // An option's value, as --name VALUE or --name=VALUE; empty without one.
    static QString valueOf(const QString &name, const QStringList &arguments, int *i);
};

#endif // ZENTIRO_STARTOPTIONS_H
