// SPDX-License-Identifier: MIT
#include "trace/outagetraceswitch.h"

#include "trace/outagetracer.h"

OutageTraceSwitch::OutageTraceSwitch(MonitoringCore &core, icmp::TracePlatform &platform, QObject *parent)
    : QObject(parent), core(core), platform(platform)
{
}

OutageTraceSwitch::~OutageTraceSwitch() = default;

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
    if (wanted && !running)
        running = std::make_unique<OutageTracer>(core, platform);
    else if (!wanted)
        running.reset(); // ends the traces under way; their outages stay untraced
}
