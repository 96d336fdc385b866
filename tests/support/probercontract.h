// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_PROBERCONTRACT_H
#define ZENTIRO_PROBERCONTRACT_H

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

#include "probe/icmp/icmpplatform.h"
#include "support/messagecapture.h"

Q_DECLARE_METATYPE(icmp::Platform *)

// What every prober suite checks on each platform layer it probes through:
// a suite's test class derives from this one, and QtTest runs these tests
// together with the suite's own. The suite's responder answers 127.1.2.10 at
// once, never answers 127.1.2.12 and answers the hosts from 127.1.2.30 on
// after a few milliseconds (ZENTIRO_PROBER_TARGETS in tests/CMakeLists.txt).
class ProberContract : public QObject
{
    Q_OBJECT

public:
    static QString promptAddress() { return QStringLiteral("127.1.2.10"); }
    static QString silentAddress() { return QStringLiteral("127.1.2.12"); }

protected:
    struct Layer
    {
        const char *name;
        icmp::Platform *platform;
    };
    // The layers, one data row each: the system's alone unless overridden.
    virtual std::vector<Layer> layers();
    // The requests for an address that a responder in the test's own process
    // has received; std::nullopt where the responder runs apart.
    virtual std::optional<QList<QByteArray>> requestsSeen(const QString &address) const;

    // The debug lines of a test function, made by init(): a suite with an
    // init() or cleanup() of its own makes or drops it there.
    std::unique_ptr<MessageCapture> capture;

private slots:
    void init();
    void cleanup();
    void sequenceWraps_data();
    void sequenceWraps();
    void manyWorkers_data();
    void manyWorkers();
    void stopDuringWait_data();
    void stopDuringWait();

private:
    void addLayerRows();
    // Returns once the probe of address is out.
    void waitForRequest(const QString &address);
};

#endif // ZENTIRO_PROBERCONTRACT_H
