// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_STARTOPTIONS_H
#define ZENTIRO_STARTOPTIONS_H

#include <QString>
#include <QStringList>

// The program's own command line: zentiro [--start] [LIST], --help and
// --version. Read after the toolkit has taken the arguments it knows.
class StartOptions
{
public:
    // arguments[0] is the program.
    static StartOptions parse(const QStringList &arguments);
    static QString usage();
    static QString versionText();

    bool help = false;
    bool version = false;
    bool start = false;
    QString list;
    // One line each for standard error: what was not understood and ignored.
    QStringList problems;

private:
    void take(const QString &argument, bool optionsEnded);
};

#endif // ZENTIRO_STARTOPTIONS_H
