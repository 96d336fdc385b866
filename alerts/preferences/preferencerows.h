// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_PREFERENCEROWS_H
#define ZENTIRO_PREFERENCEROWS_H

#include "settings/setting.h"

#include <QString>

class QCheckBox;
class QFormLayout;
class QSpinBox;
class Settings;

// The rows the preference pages share. Each number is bounded to its range,
// which the row shows beside it.
namespace PreferenceRows {

QSpinBox *addNumber(QFormLayout *form, const QString &label, const QString &objectName,
                    const Setting<int> &setting, Settings &settings, const QString &suffix);
QCheckBox *addCheck(QFormLayout *form, const QString &label, const QString &objectName, bool checked);

} // namespace PreferenceRows

#endif // ZENTIRO_PREFERENCEROWS_H
