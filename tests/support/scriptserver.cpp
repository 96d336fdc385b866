// SPDX-License-Identifier: MIT
#include "support/scriptserver.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTest>

// Runs a helper script as a child process and learns its port from the line it prints at the
// start. What the script records is read from the log file, so start() hands it the same path that
// records() opens. The port is 0 until start() has succeeded, and a child still running at
// destruction is killed.
ScriptServer::ScriptServer(const QString &logPath)
    : log(logPath)
{
}

ScriptServer::~ScriptServer()
{
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(waitMs);
    }
}

QString ScriptServer::python()
{
    return QStringLiteral(ZENTIRO_TEST_PYTHON);
}

QString ScriptServer::supportFile(const QString &name)
{
    return QDir(QStringLiteral(ZENTIRO_TEST_SUPPORT_DIR)).filePath(name);
}

bool ScriptServer::start(const QString &script, const QStringList &arguments, QString *error)
{
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(python(), QStringList{supportFile(script), QStringLiteral("--log"), log} + arguments);
    QDeadlineTimer deadline(waitMs);
    QByteArray line;
    // Output may come in pieces, so the line grows until its newline: "PORT 80" and then "25\n"
    // must give 8025, not 80.
    while (!line.endsWith('\n') && !deadline.hasExpired()) {
        if (!process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())))) {
            // A false return can be a mere timeout, so only a child that has ended breaks off the
            // wait.
            if (process.state() == QProcess::NotRunning)
                break;
            continue;
        }
        line += process.readLine();
    }
    if (!line.startsWith("PORT ")) {
        *error = QStringLiteral("%1 did not start: %2").arg(script, QString::fromUtf8(line));
        return false;
    }
    listening = line.mid(5).trimmed().toInt();
    return listening > 0;
}

QVector<QJsonObject> ScriptServer::records() const
{
    QVector<QJsonObject> found;
    QFile file(log);
    // A log that can't be opened, perhaps not written yet, counts as no records, which lets
    // waitForRecords() poll early.
    if (!file.open(QIODevice::ReadOnly))
        return found;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (!line.trimmed().isEmpty())
            found.append(QJsonDocument::fromJson(line).object());
    }
    return found;
}

bool ScriptServer::waitForRecords(int count, int timeoutMs) const
{
    QDeadlineTimer deadline(timeoutMs);
    while (records().size() < count) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(20);
    }
    return true;
}
