// SPDX-License-Identifier: MIT
#include "alerts/preferences/preferencerows.h"

#include "settings/settings.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>

namespace {
// Builds form rows for settings: a spin box bounded by its Setting, with the range printed beside
// it, or a check box. addNumber() and addCheck() return the box so that the caller can read its
// value later.
QString rangeText(const Setting<int> &setting, const QString &suffix)
{
    return QStringLiteral("（%1–%2%3）").arg(setting.minimum).arg(setting.maximum).arg(suffix);
}
} // namespace

namespace PreferenceRows {

QSpinBox *addNumber(QFormLayout *form, const QString &label, const QString &objectName,
                    const Setting<int> &setting, Settings &settings, const QString &suffix)
{
    auto *box = new QSpinBox;
    box->setObjectName(objectName);
    // The range comes before the value: a new QSpinBox stops at 99 and would cut a larger one.
    box->setRange(setting.minimum, setting.maximum);
    box->setSuffix(suffix);
    box->setValue(settings.value(setting));
    auto *row = new QHBoxLayout;
    row->addWidget(box);
    // Trimmed, so " ms" with bounds 0 and 500 reads （0–500ms）.
    row->addWidget(new QLabel(rangeText(setting, suffix.trimmed())));
    row->addStretch();
    form->addRow(label, row);
    return box;
}

QCheckBox *addCheck(QFormLayout *form, const QString &label, const QString &objectName, bool checked)
{
    auto *box = new QCheckBox(label);
    box->setObjectName(objectName);
    box->setChecked(checked);
    form->addRow(box);
    return box;
}

} // namespace PreferenceRows
