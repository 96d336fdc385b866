// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_OUTAGETRACESWITCH_H
#define ZENTIRO_OUTAGETRACESWITCH_H

#include <QObject>

#include <memory>

class MonitoringCore;
class OutageTracer;

namespace icmp {
class TracePlatform;
}

// Whether targets going down get their path traced: for the whole run by
// --trace-outages, or while the preference is ticked. One tracer either way;
// none, and no trace sent, while both are off.
class OutageTraceSwitch : public QObject
{
    Q_OBJECT

public:
    OutageTraceSwitch(MonitoringCore &core, icmp::TracePlatform &platform, QObject *parent = nullptr);
    ~OutageTraceSwitch() override;

    void setByOption(bool on);
    void setBySetting(bool on);
    // Null while off.
    OutageTracer *tracer() const { return running.get(); }

private:
    void follow();

    MonitoringCore &core;
    icmp::TracePlatform &platform;
    bool byOption = false;
    bool bySetting = false;
    std::unique_ptr<OutageTracer> running;
};

#endif // ZENTIRO_OUTAGETRACESWITCH_H
