// SPDX-License-Identifier: MIT
#include "alerts/alertsettings.h"

#include "lists/preferences.h"

#include <QtGlobal>

namespace {
// Reads the alert, log, window and metrics preferences from the store and writes changed ones
// back. load() starts from a default AlertSettings and uses its members as fallbacks, clamping the
// numbers on the way in. save() loads the stored state again to find what differs, while checked()
// clamps a copy without touching the store. All of them share these keys and the ranges in the
// header, so a renamed key leaves its old value unread and the default returns.
const QString downAfterKey = QStringLiteral("alerts/downAfter");
const QString upAfterKey = QStringLiteral("alerts/upAfter");
const QString lossPercentKey = QStringLiteral("alerts/lossPercent");
const QString latencyThresholdKey = QStringLiteral("alerts/latencyThresholdMs");
// The rule's field is called slowAfter; only the key says latencyRun.
const QString latencyRunKey = QStringLiteral("alerts/latencyRun");
const QString notifyKey = QStringLiteral("alerts/notify");
const QString degradedKey = QStringLiteral("alerts/degradedAlerts");
const QString soundKey = QStringLiteral("alerts/sound");
const QString logEnabledKey = QStringLiteral("log/enabled");
const QString logFolderKey = QStringLiteral("log/folder");
const QString logResultsKey = QStringLiteral("log/results");
const QString minimiseKey = QStringLiteral("window/minimiseToTray");
const QString metricsEnabledKey = QStringLiteral("metrics/enabled");
const QString metricsListenKey = QStringLiteral("metrics/listen");

// Both ends of the range are allowed, and its minimum must not exceed its maximum.
int clamp(int value, AlertSettings::Range range)
{
    return qBound(range.minimum, value, range.maximum);
}

// A number the file holds, or the default where it holds none or nonsense.
int storedNumber(Preferences &preferences, const QString &key, int fallback, AlertSettings::Range range)
{
    // Text that is no number gives the fallback, while a number out of range is kept as the
    // nearest end: for lossPercent, "abc" gives the default and 250 gives 100.
    bool ok = false;
    const int value = preferences.value(key, fallback).toInt(&ok);
    return ok ? clamp(value, range) : fallback;
}
} // namespace

AlertSettings AlertSettings::load(Preferences &preferences)
{
    // Holds the defaults until each line replaces its own member, so every fallback below is read
    // before it is overwritten.
    AlertSettings settings;
    StateRules &rules = settings.rules;
    rules.downAfter = storedNumber(preferences, downAfterKey, rules.downAfter, downAfterRange);
    rules.upAfter = storedNumber(preferences, upAfterKey, rules.upAfter, upAfterRange);
    rules.lossPercent = storedNumber(preferences, lossPercentKey, rules.lossPercent, lossPercentRange);
    rules.latencyThresholdMs =
            storedNumber(preferences, latencyThresholdKey, rules.latencyThresholdMs, latencyThresholdRange);
    rules.slowAfter = storedNumber(preferences, latencyRunKey, rules.slowAfter, latencyRunRange);
    // The switches and texts have no range, so they are taken as converted.
    settings.notify = preferences.value(notifyKey, settings.notify).toBool();
    settings.degradedAlerts = preferences.value(degradedKey, settings.degradedAlerts).toBool();
    settings.sound = preferences.value(soundKey, settings.sound).toBool();
    settings.logEnabled = preferences.value(logEnabledKey, settings.logEnabled).toBool();
    settings.logFolder = preferences.value(logFolderKey, settings.logFolder).toString();
    settings.logResults = preferences.value(logResultsKey, settings.logResults).toBool();
    settings.minimiseToTray = preferences.value(minimiseKey, settings.minimiseToTray).toBool();
    settings.metricsEnabled = preferences.value(metricsEnabledKey, settings.metricsEnabled).toBool();
    settings.metricsListen = preferences.value(metricsListenKey, settings.metricsListen).toString();
    return settings;
}

// Writes the numbers as they are; a caller that wants them in range saves the result of checked().
void AlertSettings::save(Preferences &preferences) const
{
    // These are the values as load() sees them, after defaults and clamping. A stored 250 for
    // lossPercent therefore counts as 100, and saving 100 writes nothing.
    const AlertSettings before = load(preferences);
    // QVariant lets one helper compare numbers, switches and texts; both sides come from the same
    // member, so their types match. A value equal to its default is still written if the store
    // holds another one.
    const auto store = [&preferences](const QString &key, const QVariant &now, const QVariant &was) {
        if (now != was)
            preferences.setValue(key, now);
    };
    store(downAfterKey, rules.downAfter, before.rules.downAfter);
    store(upAfterKey, rules.upAfter, before.rules.upAfter);
    store(lossPercentKey, rules.lossPercent, before.rules.lossPercent);
    store(latencyThresholdKey, rules.latencyThresholdMs, before.rules.latencyThresholdMs);
    store(latencyRunKey, rules.slowAfter, before.rules.slowAfter);
    store(notifyKey, notify, before.notify);
    store(degradedKey, degradedAlerts, before.degradedAlerts);
    store(soundKey, sound, before.sound);
    store(logEnabledKey, logEnabled, before.logEnabled);
    store(logFolderKey, logFolder, before.logFolder);
    store(logResultsKey, logResults, before.logResults);
    store(minimiseKey, minimiseToTray, before.minimiseToTray);
    store(metricsEnabledKey, metricsEnabled, before.metricsEnabled);
    store(metricsListenKey, metricsListen, before.metricsListen);
}

// Only the five numbers of the rules can change; the rest is copied. A downAfter of 0 becomes 1,
// while a latencyThresholdMs of 0 stays, as its range starts there.
AlertSettings AlertSettings::checked() const
{
    AlertSettings settings = *this;
    StateRules &checkedRules = settings.rules;
    checkedRules.downAfter = clamp(rules.downAfter, downAfterRange);
    checkedRules.upAfter = clamp(rules.upAfter, upAfterRange);
    checkedRules.lossPercent = clamp(rules.lossPercent, lossPercentRange);
    checkedRules.latencyThresholdMs = clamp(rules.latencyThresholdMs, latencyThresholdRange);
    checkedRules.slowAfter = clamp(rules.slowAfter, latencyRunRange);
    return settings;
}

// Compares the same fourteen values that load() and save() handle. A new preference belongs in all
// three, or a change to it alone would look like no change.
bool AlertSettings::operator==(const AlertSettings &other) const
{
    return rules.downAfter == other.rules.downAfter && rules.upAfter == other.rules.upAfter
            && rules.lossPercent == other.rules.lossPercent
            && rules.latencyThresholdMs == other.rules.latencyThresholdMs
            && rules.slowAfter == other.rules.slowAfter && notify == other.notify
            && degradedAlerts == other.degradedAlerts && sound == other.sound
            && logEnabled == other.logEnabled && logFolder == other.logFolder
            && logResults == other.logResults && minimiseToTray == other.minimiseToTray
            && metricsEnabled == other.metricsEnabled && metricsListen == other.metricsListen;
}
