// SPDX-License-Identifier: MIT
#include "alerts/preferences/generalpage.h"

#include "alerts/preferences/preferencerows.h"
#include "settings/settingkeys.h"
#include "settings/settings.h"

#include <QCheckBox>
#include <QFormLayout>

// Shows the tray setting as a check box, read from Settings once on construction; addChanges()
// hands back its state without writing to the settings itself.
GeneralPage::GeneralPage(Settings &settings, QWidget *parent)
    : PreferencesPage(parent)
{
    setObjectName(QStringLiteral("generalPage"));
    auto *form = new QFormLayout(this);
    minimiseToTray = PreferenceRows::addCheck(form, QStringLiteral("最小化到托盘"), QStringLiteral("minimiseToTrayCheck"),
                                              settings.value(SettingKeys::minimiseToTray));
}

void GeneralPage::addChanges(SettingChanges &changes) const
{
    // Added even when the box still shows the value it started with.
    changes.set(SettingKeys::minimiseToTray, minimiseToTray->isChecked());
}
