// SPDX-License-Identifier: MIT
#include "alerts/preferencesdialog.h"

#include "alerts/storesettingsgroup.h"

#include "metrics/metricsserver.h"
#include "settings/settingkeys.h"
#include "settings/settings.h"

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
// Shows the alert, log, tray, metrics and store settings in one form and collects the chosen
// values. The constructor fills the widgets from Settings, and nothing here writes back: changes()
// builds a SettingChanges from the widgets for the caller to use. Edits that can make the log,
// metrics or store settings unusable run updateAcceptable(), which refreshes the hints and enables
// OK only when all three can be taken. The other controls need no check, being bounded boxes or
// fixed choices.
QString rangeText(const Setting<int> &setting, const QString &suffix)
{
    return QStringLiteral("（%1–%2%3）").arg(setting.minimum).arg(setting.maximum).arg(suffix);
}
} // namespace

PreferencesDialog::PreferencesDialog(Settings &settings, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("preferencesDialog"));
    setWindowTitle(QStringLiteral("首选项"));
    auto *form = new QFormLayout;
    downAfter = addNumber(form, QStringLiteral("连续丢失几个回复算中断"), QStringLiteral("downAfterBox"),
                          SettingKeys::downAfter, settings, QString());
    upAfter = addNumber(form, QStringLiteral("连续几个回复算恢复"), QStringLiteral("upAfterBox"),
                        SettingKeys::upAfter, settings, QString());
    lossPercent = addNumber(form, QStringLiteral("最近 20 个结果的丢包率达到"), QStringLiteral("lossPercentBox"),
                            SettingKeys::lossPercent, settings, QStringLiteral(" %"));
    latencyThreshold = addNumber(form, QStringLiteral("延迟阈值（0 为不用）"), QStringLiteral("latencyThresholdBox"),
                                 SettingKeys::latencyThresholdMs, settings, QStringLiteral(" ms"));
    latencyRun = addNumber(form, QStringLiteral("连续超过阈值几次"), QStringLiteral("latencyRunBox"),
                           SettingKeys::latencyRun, settings, QString());
    notify = addCheck(form, QStringLiteral("中断和恢复时通知"), QStringLiteral("notifyCheck"),
                      settings.value(SettingKeys::notify));
    degradedAlerts = addCheck(form, QStringLiteral("丢包/延迟高时也通知"), QStringLiteral("degradedAlertsCheck"),
                              settings.value(SettingKeys::degradedAlerts));
    sound = addCheck(form, QStringLiteral("通知时发出声音"), QStringLiteral("soundCheck"),
                     settings.value(SettingKeys::sound));
    addLogRows(form, settings);
    minimiseToTray = addCheck(form, QStringLiteral("最小化到托盘"), QStringLiteral("minimiseToTrayCheck"),
                              settings.value(SettingKeys::minimiseToTray));
    addMetricsRows(form, settings);
    store = new StoreSettingsGroup(settings);
    // Connected only now that the log and metrics widgets exist, since updateAcceptable() reads
    // them as well as the store.
    connect(store, &StoreSettingsGroup::acceptableChanged, this, &PreferencesDialog::updateAcceptable);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // Kept so that updateAcceptable() can enable or disable it; the button box owns it.
    okButton = buttons->button(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    // The widgets in form have had no parent so far; adding it to the dialog's layout makes the
    // dialog their owner.
    layout->addLayout(form);
    layout->addWidget(store);
    layout->addWidget(buttons);
    // No signal has fired for the loaded values, so the hints and the OK button are set here.
    updateAcceptable();
}

QSpinBox *PreferencesDialog::addNumber(QFormLayout *form, const QString &label, const QString &objectName,
                                       const Setting<int> &setting, Settings &settings, const QString &suffix)
{
    auto *box = new QSpinBox;
    box->setObjectName(objectName);
    // Must come before setValue(): the default range is 0 to 99, so a stored 250 would become 99.
    box->setRange(setting.minimum, setting.maximum);
    box->setSuffix(suffix);
    box->setValue(settings.value(setting));
    auto *row = new QHBoxLayout;
    row->addWidget(box);
    // The box needs the space in " ms", the range text doesn't: bounds 0 and 500 give （0–500ms）.
    row->addWidget(new QLabel(rangeText(setting, suffix.trimmed())));
    row->addStretch();
    form->addRow(label, row);
    return box;
}

// The label belongs to the box itself, so the row spans both columns and a click on the text
// toggles it.
QCheckBox *PreferencesDialog::addCheck(QFormLayout *form, const QString &label, const QString &objectName,
                                       bool checked)
{
    auto *box = new QCheckBox(label);
    box->setObjectName(objectName);
    box->setChecked(checked);
    form->addRow(box);
    return box;
}

// Fills the widgets before connecting them, so loading sends no signal to updateAcceptable(),
// which also needs the metrics widgets that come later.
void PreferencesDialog::addLogRows(QFormLayout *form, Settings &settings)
{
    logEnabled = addCheck(form, QStringLiteral("写日志文件（每天一个 CSV 文件）"), QStringLiteral("logEnabledCheck"),
                          settings.value(SettingKeys::logEnabled));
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
    // The index is the setting: 0 leaves single results out, 1 writes them too, as changes() reads
    // it back.
    logLevel->setCurrentIndex(settings.value(SettingKeys::logResults) ? 1 : 0);
    form->addRow(QStringLiteral("记录"), logLevel);
    connect(browse, &QPushButton::clicked, this, &PreferencesDialog::chooseLogFolder);
    connect(logEnabled, &QCheckBox::toggled, this, &PreferencesDialog::updateAcceptable);
    connect(logFolder, &QLineEdit::textChanged, this, &PreferencesDialog::updateAcceptable);
}

void PreferencesDialog::addMetricsRows(QFormLayout *form, Settings &settings)
{
    metricsEnabled = addCheck(form, QStringLiteral("开启 Prometheus 指标端点（/metrics）"),
                              QStringLiteral("metricsEnabledCheck"), settings.value(SettingKeys::metricsEnabled));
    metricsListen = new QLineEdit(settings.value(SettingKeys::metricsListen));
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
    // Cancel returns an empty string and keeps the old folder. A new one emits textChanged, which
    // rechecks OK.
    if (!folder.isEmpty())
        logFolder->setText(folder);
}

// Runs after each edit that can block OK, and once at the end of construction. Folder, address and
// store are judged separately, and OK needs all three.
void PreferencesDialog::updateAcceptable()
{
    const bool folderNeeded = logEnabled->isChecked() && logFolder->text().trimmed().isEmpty();
    logFolder->setPlaceholderText(folderNeeded ? QStringLiteral("请选择一个文件夹") : QString());
    // Called outside the condition below, since && would skip it when a folder is missing and
    // leave the note out of date.
    const bool listenValid = metricsListenValid();
    // Both pointers start null and the slot is connected before they are set; a missing store
    // doesn't hold OK back.
    if (okButton)
        okButton->setEnabled(!folderNeeded && listenValid && (!store || store->acceptable()));
}

bool PreferencesDialog::metricsListenValid()
{
    const QString text = metricsListen->text().trimmed();
    QString host;
    int port = 0;
    QString error;
    if (!text.isEmpty() && !MetricsServer::parseListenAddress(text, &host, &port, &error)) {
        metricsNote->setText(QStringLiteral("地址无效：%1").arg(error));
        // A bad address with the endpoint off returns true, so OK works, though the note still
        // names the error.
        return !metricsEnabled->isChecked();
    }
    // Empty text never reached the parser, so host is empty and needs its own test. A host
    // beginning with 127. is local; others are named in the warning.
    const bool loopback = text.isEmpty() || host.startsWith(QLatin1String("127."));
    metricsNote->setText(loopback ? QStringLiteral("只有本机上的程序能读取。")
                                  : QStringLiteral("能连到 %1 的任何人都能读取所有目标的地址、名称、延迟和状态，且不需要密码。")
                                            .arg(host));
    return true;
}

// Reports all the form's settings, changed or not, with folder and address trimmed the same way
// the checks trim them.
SettingChanges PreferencesDialog::changes() const
{
    SettingChanges chosen;
    chosen.set(SettingKeys::downAfter, downAfter->value())
            .set(SettingKeys::upAfter, upAfter->value())
            .set(SettingKeys::lossPercent, lossPercent->value())
            .set(SettingKeys::latencyThresholdMs, latencyThreshold->value())
            .set(SettingKeys::latencyRun, latencyRun->value())
            .set(SettingKeys::notify, notify->isChecked())
            .set(SettingKeys::degradedAlerts, degradedAlerts->isChecked())
            .set(SettingKeys::sound, sound->isChecked())
            .set(SettingKeys::logEnabled, logEnabled->isChecked())
            .set(SettingKeys::logFolder, logFolder->text().trimmed())
            .set(SettingKeys::logResults, logLevel->currentIndex() == 1)
            .set(SettingKeys::minimiseToTray, minimiseToTray->isChecked())
            .set(SettingKeys::metricsEnabled, metricsEnabled->isChecked())
            .set(SettingKeys::metricsListen, metricsListen->text().trimmed());
    store->addTo(chosen);
    return chosen;
}
