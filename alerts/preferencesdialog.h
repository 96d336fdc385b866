// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_PREFERENCESDIALOG_H
#define ZENTIRO_PREFERENCESDIALOG_H

#include "settings/setting.h"
#include "settings/settingchanges.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class Settings;
class StoreSettingsGroup;

// 首选项: the alert thresholds, notifications, the log file and the tray.
// Each number is bounded to its range, which the form shows beside it.
class PreferencesDialog : public QDialog
{
    Q_OBJECT

public:
    PreferencesDialog(Settings &settings, QWidget *parent);

    // The values as the form shows them.
    SettingChanges changes() const;

private:
    QSpinBox *addNumber(QFormLayout *form, const QString &label, const QString &objectName,
                        const Setting<int> &setting, Settings &settings, const QString &suffix);
    QCheckBox *addCheck(QFormLayout *form, const QString &label, const QString &objectName, bool checked);
    void addLogRows(QFormLayout *form, Settings &settings);
    void addMetricsRows(QFormLayout *form, Settings &settings);
    void chooseLogFolder();
    // A log needs a folder: OK waits for one.
    void updateAcceptable();
    // Shows what the address exposes; false when it can't be listened on.
    bool metricsListenValid();

    QSpinBox *downAfter;
    QSpinBox *upAfter;
    QSpinBox *lossPercent;
    QSpinBox *latencyThreshold;
    QSpinBox *latencyRun;
    QCheckBox *notify;
    QCheckBox *degradedAlerts;
    QCheckBox *sound;
    QCheckBox *logEnabled;
    QLineEdit *logFolder;
    QComboBox *logLevel;
    QCheckBox *minimiseToTray;
    QCheckBox *metricsEnabled;
    QLineEdit *metricsListen;
    QLabel *metricsNote;
    StoreSettingsGroup *store = nullptr;
    QPushButton *okButton = nullptr;
};

#endif // ZENTIRO_PREFERENCESDIALOG_H
