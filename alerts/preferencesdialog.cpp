// SPDX-License-Identifier: MIT
#include "alerts/preferencesdialog.h"

#include "alerts/preferences/alertspage.h"
#include "alerts/preferences/channelspage.h"
#include "alerts/preferences/generalpage.h"
#include "alerts/preferences/logpage.h"
#include "alerts/preferences/metricspage.h"
#include "settings/settings.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
// Wide enough for the longest caption, narrow beside the page.
constexpr int pageListWidth = 110;
} // namespace

PreferencesDialog::PreferencesDialog(Settings &settings, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("preferencesDialog"));
    setWindowTitle(QStringLiteral("首选项"));
    pageList = new QListWidget;
    pageList->setObjectName(QStringLiteral("preferencesPageList"));
    pageList->setFixedWidth(pageListWidth);
    pageStack = new QStackedWidget;
    pageStack->setObjectName(QStringLiteral("preferencesPageStack"));
    addPage(QStringLiteral("常规"), new GeneralPage(settings));
    addPage(QStringLiteral("提醒"), new AlertsPage(settings));
    addPage(QStringLiteral("通知渠道"), new ChannelsPage(Settings::filePath()));
    addPage(QStringLiteral("日志"), new LogPage(settings));
    addPage(QStringLiteral("指标"), new MetricsPage(settings));
    connect(pageList, &QListWidget::currentRowChanged, pageStack, &QStackedWidget::setCurrentIndex);
    pageList->setCurrentRow(0);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    okButton = buttons->button(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *body = new QHBoxLayout;
    body->addWidget(pageList);
    body->addWidget(pageStack, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(body);
    layout->addWidget(buttons);
    updateAcceptable();
}

void PreferencesDialog::addPage(const QString &caption, PreferencesPage *page)
{
    pages.append(page);
    pageList->addItem(caption);
    pageStack->addWidget(page);
    connect(page, &PreferencesPage::acceptableChanged, this, &PreferencesDialog::updateAcceptable);
}

void PreferencesDialog::updateAcceptable()
{
    if (!okButton)
        return;
    bool acceptable = true;
    for (const PreferencesPage *page : pages)
        acceptable = acceptable && page->acceptable();
    okButton->setEnabled(acceptable);
}

void PreferencesDialog::accept()
{
    for (int index = 0; index < pages.size(); ++index) {
        if (!pages.at(index)->save()) {
            pageList->setCurrentRow(index);
            return;
        }
    }
    QDialog::accept();
}

SettingChanges PreferencesDialog::changes() const
{
    SettingChanges chosen;
    for (const PreferencesPage *page : pages)
        page->addChanges(chosen);
    return chosen;
}
