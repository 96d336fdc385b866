// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_SCRIPTSERVER_H
#define ZENTIRO_SCRIPTSERVER_H

#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVector>

// A server written in Python among the test's helpers (channelserver.py,
// smtpserver.py) in a process of its own on 127.0.0.1: it prints "PORT n"
// once it listens and records what it gets as JSON lines in a log file.
class ScriptServer
{
public:
    // Generous upper bound for the waits, never an expectation of speed.
    static constexpr int waitMs = 60000;

    explicit ScriptServer(const QString &logPath);
    ~ScriptServer();
    ScriptServer(const ScriptServer &) = delete;
    ScriptServer &operator=(const ScriptServer &) = delete;

    // script: a file name in tests/support; "--log LOG" is added.
    bool start(const QString &script, const QStringList &arguments, QString *error);
    int port() const { return listening; }
    // The records so far, oldest first.
    QVector<QJsonObject> records() const;
    // Runs the event loop until at least count records are in.
    bool waitForRecords(int count, int timeoutMs = waitMs) const;

    // The Python that has the system's packages (aiosmtpd).
    static QString python();
    static QString supportFile(const QString &name);

private:
    QString log;
    QProcess process;
    int listening = 0;
};

#endif // ZENTIRO_SCRIPTSERVER_H
