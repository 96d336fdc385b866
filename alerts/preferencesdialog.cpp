// SPDX-License-Identifier: MIT
#include "alerts/preferencesdialog.h"

#include "metrics/metricsserver.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
QString rangeText(AlertSettings::Range range, const QString &suffix)
{
    return QStringLiteral("（%1–%2%3）").arg(range.minimum).arg(range.maximum).arg(suffix);
}
} // namespace

PreferencesDialog::PreferencesDialog(const AlertSettings &settings, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("preferencesDialog"));
    setWindowTitle(QStringLiteral("首选项"));
    auto *form = new QFormLayout;
    const StateRules &rules = settings.rules;
    downAfter = addNumber(form, QStringLiteral("连续丢失几个回复算中断"), QStringLiteral("downAfterBox"),
                          AlertSettings::downAfterRange, rules.downAfter, QString());
    upAfter = addNumber(form, QStringLiteral("连续几个回复算恢复"), QStringLiteral("upAfterBox"),
                        AlertSettings::upAfterRange, rules.upAfter, QString());
    lossPercent = addNumber(form, QStringLiteral("最近 20 个结果的丢包率达到"), QStringLiteral("lossPercentBox"),
                            AlertSettings::lossPercentRange, rules.lossPercent, QStringLiteral(" %"));
    latencyThreshold = addNumber(form, QStringLiteral("延迟阈值（0 为不用）"), QStringLiteral("latencyThresholdBox"),
                                 AlertSettings::latencyThresholdRange, rules.latencyThresholdMs,
                                 QStringLiteral(" ms"));
    latencyRun = addNumber(form, QStringLiteral("连续超过阈值几次"), QStringLiteral("latencyRunBox"),
                           AlertSettings::latencyRunRange, rules.slowAfter, QString());
    notify = addCheck(form, QStringLiteral("中断和恢复时通知"), QStringLiteral("notifyCheck"), settings.notify);
    degradedAlerts = addCheck(form, QStringLiteral("丢包/延迟高时也通知"), QStringLiteral("degradedAlertsCheck"),
                              settings.degradedAlerts);
    sound = addCheck(form, QStringLiteral("通知时发出声音"), QStringLiteral("soundCheck"), settings.sound);
    addLogRows(form, settings);
    minimiseToTray = addCheck(form, QStringLiteral("最小化到托盘"), QStringLiteral("minimiseToTrayCheck"),
                              settings.minimiseToTray);
    addMetricsRows(form, settings);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    okButton = buttons->button(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    updateAcceptable();
}

QSpinBox *PreferencesDialog::addNumber(QFormLayout *form, const QString &label, const QString &objectName,
                                       AlertSettings::Range range, int value, const QString &suffix)
{
    auto *box = new QSpinBox;
    box->setObjectName(objectName);
    box->setRange(range.minimum, range.maximum);
    box->setSuffix(suffix);
    box->setValue(value);
    auto *row = new QHBoxLayout;
    row->addWidget(box);
    row->addWidget(new QLabel(rangeText(range, suffix.trimmed())));
    row->addStretch();
    form->addRow(label, row);
    return box;
}

QCheckBox *PreferencesDialog::addCheck(QFormLayout *form, const QString &label, const QString &objectName,
                                       bool checked)
{
    auto *box = new QCheckBox(label);
    box->setObjectName(objectName);
    box->setChecked(checked);
    form->addRow(box);
    return box;
}

void PreferencesDialog::addLogRows(QFormLayout *form, const AlertSettings &settings)
{
    logEnabled = addCheck(form, QStringLiteral("写日志文件（每天一个 CSV 文件）"), QStringLiteral("logEnabledCheck"),
                          settings.logEnabled);
    logFolder = new QLineEdit(settings.logFolder);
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
    logLevel->setCurrentIndex(settings.logResults ? 1 : 0);
    form->addRow(QStringLiteral("记录"), logLevel);
    connect(browse, &QPushButton::clicked, this, &PreferencesDialog::chooseLogFolder);
    connect(logEnabled, &QCheckBox::toggled, this, &PreferencesDialog::updateAcceptable);
    connect(logFolder, &QLineEdit::textChanged, this, &PreferencesDialog::updateAcceptable);
}

void PreferencesDialog::addMetricsRows(QFormLayout *form, const AlertSettings &settings)
{
    metricsEnabled = addCheck(form, QStringLiteral("开启 Prometheus 指标端点（/metrics）"),
                              QStringLiteral("metricsEnabledCheck"), settings.metricsEnabled);
    metricsListen = new QLineEdit(settings.metricsListen);
    metricsListen->setObjectName(QStringLiteral("metricsListenEdit"));
    metricsListen->setPlaceholderText(QString::fromLatin1(MetricsServer::defaultListen));
    form->addRow(QStringLiteral("监听地址:端口"), metricsListen);
    metricsNote = new QLabel;
    metricsNote->setObjectName(QStringLiteral("metricsNote"));
    metricsNote->setWordWrap(true);
    form->addRow(metricsNote);
    connect(metricsEnabled, &QCheckBox::toggled, this, &PreferencesDialog::updateAcceptable);
    connect(metricsListen, &QLineEdit::textChanged, this, &PreferencesDialog::updateAcceptable);
}

void PreferencesDialog::chooseLogFolder()
{
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("日志文件夹"), logFolder->text());
    if (!folder.isEmpty())
        logFolder->setText(folder);
}

void PreferencesDialog::updateAcceptable()
{
    const bool folderNeeded = logEnabled->isChecked() && logFolder->text().trimmed().isEmpty();
    logFolder->setPlaceholderText(folderNeeded ? QStringLiteral("请选择一个文件夹") : QString());
    const bool listenValid = metricsListenValid();
    if (okButton)
        okButton->setEnabled(!folderNeeded && listenValid);
}

bool PreferencesDialog::metricsListenValid()
{
    const QString text = metricsListen->text().trimmed();
    QString host;
    int port = 0;
    QString error;
    if (!text.isEmpty() && !MetricsServer::parseListenAddress(text, &host, &port, &error)) {
        metricsNote->setText(QStringLiteral("地址无效：%1").arg(error));
        return !metricsEnabled->isChecked();
    }
    const bool loopback = text.isEmpty() || host.startsWith(QLatin1String("127."));
    metricsNote->setText(loopback ? QStringLiteral("只有本机上的程序能读取。")
                                  : QStringLiteral("能连到 %1 的任何人都能读取所有目标的地址、名称、延迟和状态，且不需要密码。")
                                            .arg(host));
    return true;
}

AlertSettings PreferencesDialog::settings() const
{
    AlertSettings chosen;
    chosen.rules.downAfter = downAfter->value();
    chosen.rules.upAfter = upAfter->value();
    chosen.rules.lossPercent = lossPercent->value();
    chosen.rules.latencyThresholdMs = latencyThreshold->value();
    chosen.rules.slowAfter = latencyRun->value();
    chosen.notify = notify->isChecked();
    chosen.degradedAlerts = degradedAlerts->isChecked();
    chosen.sound = sound->isChecked();
    chosen.logEnabled = logEnabled->isChecked();
    chosen.logFolder = logFolder->text().trimmed();
    chosen.logResults = logLevel->currentIndex() == 1;
    chosen.minimiseToTray = minimiseToTray->isChecked();
    chosen.metricsEnabled = metricsEnabled->isChecked();
    chosen.metricsListen = metricsListen->text().trimmed();
    return chosen.checked();
}
