// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_METRICSPAGE_H
#define ZENTIRO_METRICSPAGE_H

#include "alerts/preferences/preferencespage.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class Settings;

// 指标: the Prometheus endpoint, and what its address exposes.
class MetricsPage : public PreferencesPage
{
    Q_OBJECT

public:
    explicit MetricsPage(Settings &settings, QWidget *parent = nullptr);

    void addChanges(SettingChanges &changes) const override;
    // An endpoint that is on needs an address it can listen on.
    bool acceptable() const override;

private:
    // Shows what the address exposes, or why it can't be listened on.
    void showAddress();

    QCheckBox *metricsEnabled;
    QLineEdit *metricsListen;
    QLabel *metricsNote;
    bool listenValid = true;
};

#endif // ZENTIRO_METRICSPAGE_H
