// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_OUTAGETRACESWITCH_H
#define ZENTIRO_OUTAGETRACESWITCH_H

#include <QObject>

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

    void setByOption(bool on);
    void setBySetting(bool on);
    // Null while off.
    OutageTracer *tracer() const { return running; }

private:
    void follow();

    MonitoringCore &core;
    icmp::TracePlatform &platform;
    bool byOption = false;
    bool bySetting = false;
    // A child of this switch, and its traces its children.
    OutageTracer *running = nullptr;
};

#endif // ZENTIRO_OUTAGETRACESWITCH_H
