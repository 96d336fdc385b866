// SPDX-License-Identifier: MIT
#include "alerts/preferences/logpage.h"

#include "alerts/preferences/preferencerows.h"
#include "alerts/storesettingsgroup.h"
#include "settings/settingkeys.h"
#include "settings/settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Edits the daily log's settings and embeds the group for the sample store. Values are read from
// Settings once, when the page is built, and go out only through addChanges(). An edit that could
// change whether the page can be taken ends in acceptableChanged(), sent by showFolderNeeded() or
// passed on from the group, and acceptable() then gives the answer for both halves.
LogPage::LogPage(Settings &settings, QWidget *parent)
    : PreferencesPage(parent)
{
    setObjectName(QStringLiteral("logPage"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    layout->addLayout(form);
    logEnabled = PreferenceRows::addCheck(form, QStringLiteral("写日志文件（每天一个 CSV 文件）"),
                                          QStringLiteral("logEnabledCheck"), settings.value(SettingKeys::logEnabled));
    logFolder = new QLineEdit(settings.value(SettingKeys::logFolder));
    logFolder->setObjectName(QStringLiteral("logFolderEdit"));
    auto *browse = new QPushButton(QStringLiteral("选择…"));
    browse->setObjectName(QStringLiteral("logFolderButton"));
    auto *folderRow = new QHBoxLayout;
    folderRow->addWidget(logFolder);
    folderRow->addWidget(browse);
    form->addRow(QStringLiteral("日志文件夹"), folderRow);
    logLevel = new QComboBox;
    logLevel->setObjectName(QStringLiteral("logLevelBox"));
    logLevel->addItems({QStringLiteral("状态变化"), QStringLiteral("状态变化和每个结果")});
    // The index stands for the flag: 0 is state changes only, 1 adds each result, and addChanges()
    // reads it back by the same order.
    logLevel->setCurrentIndex(settings.value(SettingKeys::logResults) ? 1 : 0);
    form->addRow(QStringLiteral("记录"), logLevel);
    // The sample store is the other file the results go to.
    store = new StoreSettingsGroup(settings);
    layout->addWidget(store);
    layout->addStretch();
    connect(store, &StoreSettingsGroup::acceptableChanged, this, &LogPage::acceptableChanged);
    connect(browse, &QPushButton::clicked, this, &LogPage::chooseFolder);
    connect(logEnabled, &QCheckBox::toggled, this, &LogPage::showFolderNeeded);
    connect(logFolder, &QLineEdit::textChanged, this, &LogPage::showFolderNeeded);
    // Sets the hint for the loaded values, since the connections above came too late to do it.
    showFolderNeeded();
}

void LogPage::addChanges(SettingChanges &changes) const
{
    changes.set(SettingKeys::logEnabled, logEnabled->isChecked())
            .set(SettingKeys::logFolder, logFolder->text().trimmed())
            .set(SettingKeys::logResults, logLevel->currentIndex() == 1);
    store->addTo(changes);
}

bool LogPage::acceptable() const
{
    // With the log off an empty folder is fine; with it on, a folder of spaces counts as empty.
    return (!logEnabled->isChecked() || !logFolder->text().trimmed().isEmpty()) && store->acceptable();
}

void LogPage::chooseFolder()
{
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("日志文件夹"), logFolder->text());
    // Cancelling gives an empty string, which must not wipe the folder already there.
    if (!folder.isEmpty())
        logFolder->setText(folder);
}

void LogPage::showFolderNeeded()
{
    const bool folderNeeded = logEnabled->isChecked() && logFolder->text().trimmed().isEmpty();
    logFolder->setPlaceholderText(folderNeeded ? QStringLiteral("请选择一个文件夹") : QString());
    emit acceptableChanged();
}
