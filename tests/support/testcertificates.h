// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_TESTCERTIFICATES_H
#define ZENTIRO_TESTCERTIFICATES_H

#include <QString>

// A certificate authority made for the test and a server certificate for
// 127.0.0.1 that it signed (support/testcerts.sh, with openssl).
class TestCertificates
{
public:
    // In folder: ca.pem, server.pem, server.key.
    bool make(const QString &folder, QString *error);

    QString caFile() const { return ca; }
    QString certificate() const { return cert; }
    QString key() const { return privateKey; }

private:
    QString ca;
    QString cert;
    QString privateKey;
};

#endif // ZENTIRO_TESTCERTIFICATES_H
