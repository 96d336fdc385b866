// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_ALERTSPAGE_H
#define ZENTIRO_ALERTSPAGE_H

#include "alerts/preferences/preferencespage.h"

class QCheckBox;
class QSpinBox;
class Settings;

// 提醒: when a target counts as down, up or degraded, and how the desktop
// is told.
class AlertsPage : public PreferencesPage
{
    Q_OBJECT

public:
    explicit AlertsPage(Settings &settings, QWidget *parent = nullptr);

    void addChanges(SettingChanges &changes) const override;

private:
    QSpinBox *downAfter;
    QSpinBox *upAfter;
    QSpinBox *lossPercent;
    QSpinBox *latencyThreshold;
    QSpinBox *latencyRun;
    QCheckBox *notify;
    QCheckBox *degradedAlerts;
    QCheckBox *sound;
    QCheckBox *traceOutages;
};

#endif // ZENTIRO_ALERTSPAGE_H
