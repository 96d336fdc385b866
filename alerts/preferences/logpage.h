// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_LOGPAGE_H
#define ZENTIRO_LOGPAGE_H

#include "alerts/preferences/preferencespage.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class Settings;
class StoreSettingsGroup;

// 日志: the daily CSV file, its folder and what it records; the sample store.
class LogPage : public PreferencesPage
{
    Q_OBJECT

public:
    explicit LogPage(Settings &settings, QWidget *parent = nullptr);

    void addChanges(SettingChanges &changes) const override;
    // A log needs a folder.
    bool acceptable() const override;

private:
    void chooseFolder();
    void showFolderNeeded();

    QCheckBox *logEnabled;
    QLineEdit *logFolder;
    QComboBox *logLevel;
    StoreSettingsGroup *store;
};

#endif // ZENTIRO_LOGPAGE_H
