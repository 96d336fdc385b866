// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_ALERTSETTINGS_H
#define ZENTIRO_ALERTSETTINGS_H

#include "alerts/targetstate.h"

#include <QString>

class Preferences;

// The alert and log preferences, with their allowed ranges. Read from the
// preferences where the user has set them; defaults otherwise.
struct AlertSettings
{
    struct Range
    {
        int minimum;
        int maximum;
    };
    static constexpr Range downAfterRange{1, 100};
    static constexpr Range upAfterRange{1, 100};
    static constexpr Range lossPercentRange{1, 100};
    // 0 leaves the latency out of the degraded state.
    static constexpr Range latencyThresholdRange{0, 10000};
    static constexpr Range latencyRunRange{1, 100};

    StateRules rules;
    bool notify = true;
    bool degradedAlerts = false;
    bool sound = false;
    bool logEnabled = false;
    QString logFolder;
    // Every result, not only the changes of state.
    bool logResults = false;
    bool minimiseToTray = false;
    // The Prometheus endpoint; an empty address is the loopback default.
    bool metricsEnabled = false;
    QString metricsListen;

    static AlertSettings load(Preferences &preferences);
    // Stores what differs from the stored or default values only.
    void save(Preferences &preferences) const;
    // Clamps each number into its range.
    AlertSettings checked() const;

    bool operator==(const AlertSettings &other) const;
    bool operator!=(const AlertSettings &other) const { return !(*this == other); }
};

#endif // ZENTIRO_ALERTSETTINGS_H
