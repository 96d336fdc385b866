// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_PREFERENCESDIALOG_H
#define ZENTIRO_PREFERENCESDIALOG_H

#include "settings/settingchanges.h"

#include <QDialog>
#include <QVector>

class PreferencesPage;
class QListWidget;
class QPushButton;
class QStackedWidget;
class Settings;

// 首选项, in pages: 常规 (the tray), 提醒 (the alert thresholds and
// notifications), 通知渠道 (alerts to people away from the desk), 日志 (the
// log file) and 指标 (the metrics endpoint), chosen from the list beside
// them.
class PreferencesDialog : public QDialog
{
    Q_OBJECT

public:
    PreferencesDialog(Settings &settings, QWidget *parent);

    // The values as the pages show them.
    SettingChanges changes() const;
    // Pages that keep more than settings write it first; one that can't
    // keeps the dialog open on that page.
    void accept() override;

private:
    void addPage(const QString &caption, PreferencesPage *page);
    // OK waits until every page can be taken.
    void updateAcceptable();

    QListWidget *pageList;
    QStackedWidget *pageStack;
    QVector<PreferencesPage *> pages;
    QPushButton *okButton = nullptr;
};

#endif // ZENTIRO_PREFERENCESDIALOG_H
