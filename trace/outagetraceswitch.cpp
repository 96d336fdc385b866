// SPDX-License-Identifier: MIT
#include "trace/outagetraceswitch.h"

#include "trace/outagetracer.h"

// Joins two independent flags into one wish; follow creates or deletes the tracer only when that
// wish and the pointer disagree. Clearing one flag while the other is set therefore leaves the
// tracer and its kept paths untouched.
OutageTraceSwitch::OutageTraceSwitch(MonitoringCore &core, icmp::TracePlatform &platform, QObject *parent)
    : QObject(parent), core(core), platform(platform)
{
}

void OutageTraceSwitch::setByOption(bool on)
{
    byOption = on;
    follow();
}

void OutageTraceSwitch::setBySetting(bool on)
{
    bySetting = on;
    follow();
}

void OutageTraceSwitch::follow()
{
    const bool wanted = byOption || bySetting;
    if (wanted && !running) {
        running = new OutageTracer(core, platform, this);
    } else if (!wanted && running) {
        // Ends the traces under way; their outages stay untraced.
        delete running;
        running = nullptr;
    }
}
