// SPDX-License-Identifier: MIT
#include "support/testcertificates.h"

#include "support/scriptserver.h"

#include <QDir>
#include <QProcess>

// Has the script fill the folder and sets the three paths only if it exits with 0. After a failure
// they keep their old values and error, which must not be null, gets the script's output.
bool TestCertificates::make(const QString &folder, QString *error)
{
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("sh"), {ScriptServer::supportFile(QStringLiteral("testcerts.sh")), folder});
    // waitForFinished() is also false when sh could not be started.
    if (!openssl.waitForFinished(ScriptServer::waitMs) || openssl.exitStatus() != QProcess::NormalExit
        || openssl.exitCode() != 0) {
        *error = QStringLiteral("testcerts.sh failed: ") + QString::fromLocal8Bit(openssl.readAll());
        return false;
    }
    const QDir dir(folder);
    ca = dir.filePath(QStringLiteral("ca.pem"));
    cert = dir.filePath(QStringLiteral("server.pem"));
    privateKey = dir.filePath(QStringLiteral("server.key"));
    return true;
}
