// SPDX-License-Identifier: MIT
#include "alerts/preferences/metricspage.h"

#include "alerts/preferences/preferencerows.h"
#include "metrics/metricsserver.h"
#include "settings/settingkeys.h"
#include "settings/settings.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

// Edits the metrics endpoint's switch and listen address. A change to either runs showAddress(),
// which parses the address, rewrites the note below it and keeps the result in listenValid before
// it emits acceptableChanged(). acceptable() relies on that stored result, so it has to be updated
// before the signal goes out.
MetricsPage::MetricsPage(Settings &settings, QWidget *parent)
    : PreferencesPage(parent)
{
    setObjectName(QStringLiteral("metricsPage"));
    auto *form = new QFormLayout(this);
    metricsEnabled = PreferenceRows::addCheck(form, QStringLiteral("开启 Prometheus 指标端点（/metrics）"),
                                              QStringLiteral("metricsEnabledCheck"),
                                              settings.value(SettingKeys::metricsEnabled));
    metricsListen = new QLineEdit(settings.value(SettingKeys::metricsListen));
    metricsListen->setObjectName(QStringLiteral("metricsListenEdit"));
    metricsListen->setPlaceholderText(QString::fromLatin1(MetricsServer::defaultListen));
    form->addRow(QStringLiteral("监听地址:端口"), metricsListen);
    metricsNote = new QLabel;
    metricsNote->setObjectName(QStringLiteral("metricsNote"));
    metricsNote->setWordWrap(true);
    form->addRow(metricsNote);
    connect(metricsEnabled, &QCheckBox::toggled, this, &MetricsPage::showAddress);
    connect(metricsListen, &QLineEdit::textChanged, this, &MetricsPage::showAddress);
    // Brings listenValid and the note in line with the loaded address, which no signal has
    // reported.
    showAddress();
}

void MetricsPage::addChanges(SettingChanges &changes) const
{
    changes.set(SettingKeys::metricsEnabled, metricsEnabled->isChecked())
            .set(SettingKeys::metricsListen, metricsListen->text().trimmed());
}

bool MetricsPage::acceptable() const
{
    // A bad address blocks the page only while the endpoint is on.
    return listenValid || !metricsEnabled->isChecked();
}

void MetricsPage::showAddress()
{
    const QString text = metricsListen->text().trimmed();
    QString host;
    int port = 0;
    QString error;
    // Empty text skips the parser and is valid, the field then showing the default address as its
    // placeholder.
    listenValid = text.isEmpty() || MetricsServer::parseListenAddress(text, &host, &port, &error);
    if (!listenValid) {
        metricsNote->setText(QStringLiteral("地址无效：%1").arg(error));
    } else {
        // host is still empty when the text was, hence the separate test; a host beginning with
        // 127. counts as local, others get the warning.
        const bool loopback = text.isEmpty() || host.startsWith(QLatin1String("127."));
        metricsNote->setText(loopback ? QStringLiteral("只有本机上的程序能读取。")
                                      : QStringLiteral("能连到 %1 的任何人都能读取所有目标的地址、名称、延迟和状态，且不需要密码。")
                                                .arg(host));
    }
    emit acceptableChanged();
}
