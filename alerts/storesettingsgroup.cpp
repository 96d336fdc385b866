// SPDX-License-Identifier: MIT
#include "alerts/storesettingsgroup.h"

#include "settings/settingkeys.h"
#include "settings/settings.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

// Edits whether and where results are stored and how long raw ones are kept. Values are read from
// Settings once, and the owner collects them through addTo(). A change to the switch or folder
// runs showNeed(), which updates the hint and emits acceptableChanged(), the cue to ask
// acceptable() again.
StoreSettingsGroup::StoreSettingsGroup(Settings &settings, QWidget *parent)
    : QGroupBox(QStringLiteral("长期历史"), parent)
{
    setObjectName(QStringLiteral("storeGroup"));
    auto *form = new QFormLayout(this);
    enabled = new QCheckBox(QStringLiteral("把每个结果保存到磁盘（样本库）"));
    enabled->setObjectName(QStringLiteral("storeEnabledCheck"));
    enabled->setChecked(settings.value(SettingKeys::storeEnabled));
    form->addRow(enabled);
    folder = new QLineEdit(settings.value(SettingKeys::storeFolder));
    folder->setObjectName(QStringLiteral("storeFolderEdit"));
    auto *browse = new QPushButton(QStringLiteral("选择…"));
    browse->setObjectName(QStringLiteral("storeFolderButton"));
    auto *folderRow = new QHBoxLayout;
    folderRow->addWidget(folder);
    folderRow->addWidget(browse);
    form->addRow(QStringLiteral("样本库文件夹"), folderRow);
    rawDays = new QSpinBox;
    rawDays->setObjectName(QStringLiteral("storeRawDaysBox"));
    // Set before the value, as a new QSpinBox stops at 99 and would cut a longer period.
    rawDays->setRange(SettingKeys::storeRawDays.minimum, SettingKeys::storeRawDays.maximum);
    rawDays->setSuffix(QStringLiteral(" 天"));
    rawDays->setValue(settings.value(SettingKeys::storeRawDays));
    form->addRow(QStringLiteral("原始样本保留"), rawDays);
    connect(browse, &QPushButton::clicked, this, &StoreSettingsGroup::chooseFolder);
    connect(enabled, &QCheckBox::toggled, this, &StoreSettingsGroup::showNeed);
    connect(folder, &QLineEdit::textChanged, this, &StoreSettingsGroup::showNeed);
    // Sets the first hint. The signal it emits reaches no owner yet, so the owner must ask
    // acceptable() itself once the group is built.
    showNeed();
}

bool StoreSettingsGroup::acceptable() const
{
    // A folder is needed only while the store is on; spaces alone don't count as one.
    return !enabled->isChecked() || !folder->text().trimmed().isEmpty();
}

void StoreSettingsGroup::addTo(SettingChanges &changes) const
{
    changes.set(SettingKeys::storeEnabled, enabled->isChecked())
        .set(SettingKeys::storeFolder, folder->text().trimmed())
        .set(SettingKeys::storeRawDays, rawDays->value());
}

void StoreSettingsGroup::chooseFolder()
{
    const QString chosen = QFileDialog::getExistingDirectory(this, QStringLiteral("样本库文件夹"), folder->text());
    // Empty means the dialog was cancelled; the folder then stays as it was.
    if (!chosen.isEmpty())
        folder->setText(chosen);
}

void StoreSettingsGroup::showNeed()
{
    folder->setPlaceholderText(acceptable() ? QString() : QStringLiteral("请选择一个文件夹"));
    emit acceptableChanged();
}
