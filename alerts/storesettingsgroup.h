// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_STORESETTINGSGROUP_H
#define ZENTIRO_STORESETTINGSGROUP_H

#include "settings/settingchanges.h"

#include <QGroupBox>

class QCheckBox;
class QLineEdit;
class QSpinBox;
class Settings;

// The sample store's part of 首选项: on or off, its folder and how long
// raw samples stay. Self-contained, so that it fits on any page.
class StoreSettingsGroup : public QGroupBox
{
    Q_OBJECT

public:
    explicit StoreSettingsGroup(Settings &settings, QWidget *parent = nullptr);

    // A store needs a folder.
    bool acceptable() const;
    void addTo(SettingChanges &changes) const;

signals:
    void acceptableChanged();

private:
    void chooseFolder();
    void showNeed();

    QCheckBox *enabled;
    QLineEdit *folder;
    QSpinBox *rawDays;
};

#endif // ZENTIRO_STORESETTINGSGROUP_H
