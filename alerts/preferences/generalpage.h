// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_GENERALPAGE_H
#define ZENTIRO_GENERALPAGE_H

#include "alerts/preferences/preferencespage.h"

// Declares a page with a single check box, overriding only addChanges(), so acceptable() and
// save() keep their base versions, which return true.
class QCheckBox;
class Settings;

// 常规: how the window behaves.
class GeneralPage : public PreferencesPage
{
    Q_OBJECT

public:
    explicit GeneralPage(Settings &settings, QWidget *parent = nullptr);

    void addChanges(SettingChanges &changes) const override;

private:
    QCheckBox *minimiseToTray;
};

#endif // ZENTIRO_GENERALPAGE_H
