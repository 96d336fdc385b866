// SPDX-License-Identifier: MIT
#include "alerts/preferences/alertspage.h"

#include "alerts/preferences/preferencerows.h"
#include "settings/settingkeys.h"
#include "settings/settings.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QSpinBox>

using PreferenceRows::addCheck;
using PreferenceRows::addNumber;

// Puts the alert settings into a form and hands the edited values back as a batch of changes. The
// constructor fills each row from the settings but keeps no reference to them, so from then on the
// widgets alone hold the user's edits. addChanges() reads the widgets back under the keys they
// were filled from, so the two lists of keys must stay in step.
AlertsPage::AlertsPage(Settings &settings, QWidget *parent)
    : PreferencesPage(parent)
{
    setObjectName(QStringLiteral("alertsPage"));
    // Made with the page as parent, the form becomes the page's layout, and widgets placed in it
    // are owned and deleted by the page.
    auto *form = new QFormLayout(this);
    downAfter = addNumber(form, QStringLiteral("连续丢失几个回复算中断"), QStringLiteral("downAfterBox"),
                          SettingKeys::downAfter, settings, QString());
    upAfter = addNumber(form, QStringLiteral("连续几个回复算恢复"), QStringLiteral("upAfterBox"),
                        SettingKeys::upAfter, settings, QString());
    lossPercent = addNumber(form, QStringLiteral("最近 20 个结果的丢包率达到"), QStringLiteral("lossPercentBox"),
                            SettingKeys::lossPercent, settings, QStringLiteral(" %"));
    latencyThreshold = addNumber(form, QStringLiteral("延迟阈值（0 为不用）"), QStringLiteral("latencyThresholdBox"),
                                 SettingKeys::latencyThresholdMs, settings, QStringLiteral(" ms"));
    latencyRun = addNumber(form, QStringLiteral("连续超过阈值几次"), QStringLiteral("latencyRunBox"),
                           SettingKeys::latencyRun, settings, QString());
    notify = addCheck(form, QStringLiteral("中断和恢复时通知"), QStringLiteral("notifyCheck"),
                      settings.value(SettingKeys::notify));
    degradedAlerts = addCheck(form, QStringLiteral("丢包/延迟高时也通知"), QStringLiteral("degradedAlertsCheck"),
                              settings.value(SettingKeys::degradedAlerts));
    sound = addCheck(form, QStringLiteral("通知时发出声音"), QStringLiteral("soundCheck"),
                     settings.value(SettingKeys::sound));
    traceOutages = addCheck(form, QStringLiteral("目标断开时跟踪路由"), QStringLiteral("traceOutagesCheck"),
                            settings.value(SettingKeys::traceOutages));
}

// Puts in all nine values, touched or not; this page does no comparing with the stored ones. A
// widget added to the constructor without a line here would be shown, but its edits would go
// nowhere.
void AlertsPage::addChanges(SettingChanges &changes) const
{
    changes.set(SettingKeys::downAfter, downAfter->value())
            .set(SettingKeys::upAfter, upAfter->value())
            .set(SettingKeys::lossPercent, lossPercent->value())
            .set(SettingKeys::latencyThresholdMs, latencyThreshold->value())
            .set(SettingKeys::latencyRun, latencyRun->value())
            .set(SettingKeys::notify, notify->isChecked())
            .set(SettingKeys::degradedAlerts, degradedAlerts->isChecked())
            .set(SettingKeys::sound, sound->isChecked())
            .set(SettingKeys::traceOutages, traceOutages->isChecked());
}
