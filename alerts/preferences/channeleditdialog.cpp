// SPDX-License-Identifier: MIT
#include "alerts/preferences/channeleditdialog.h"

#include "alerts/preferences/commandchannelfields.h"
#include "alerts/preferences/emailchannelfields.h"
#include "alerts/preferences/webchannelfields.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QGroupBox>
#include <QVBoxLayout>

namespace {
// Lets the user edit one channel and gives the result back by value, so the caller's own object
// stays as it was. The constructor builds the rows, fills them through load(), connects the
// signals and runs kindChosen() once to bring the title, the visible fields and the OK button in
// line. After that, each connected edit runs updateAcceptable(), which builds the edited channel
// with channel() and asks it for its problem. This array sets which kinds are offered, and in what
// order.
constexpr ChannelConfig::Kind editedKinds[] = {
    ChannelConfig::Kind::Webhook, ChannelConfig::Kind::DingTalk, ChannelConfig::Kind::WeCom,
    ChannelConfig::Kind::Feishu,  ChannelConfig::Kind::Email,    ChannelConfig::Kind::Command,
};
} // namespace

ChannelEditDialog::ChannelEditDialog(const ChannelConfig &channel, QWidget *parent)
    : QDialog(parent)
    , original(channel)
{
    setObjectName(QStringLiteral("channelEditDialog"));
    setWindowTitle(QStringLiteral("通知渠道"));
    auto *form = new QFormLayout;
    addCommonRows(form);
    addChangeRows(form);
    webFields = new WebChannelFields;
    emailFields = new EmailChannelFields;
    commandFields = new CommandChannelFields;
    // Hidden fields take no room: the dialog is as tall as its kind needs.
    fieldBox = new QGroupBox;
    auto *fields = new QVBoxLayout(fieldBox);
    // The casts give the list one element type; three different pointer types would not compile
    // here.
    for (QWidget *each : {static_cast<QWidget *>(webFields), static_cast<QWidget *>(emailFields),
                          static_cast<QWidget *>(commandFields)})
        fields->addWidget(each);
    problemNote = new QLabel;
    problemNote->setObjectName(QStringLiteral("channelProblemNote"));
    problemNote->setWordWrap(true);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    okButton = buttons->button(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(fieldBox);
    layout->addWidget(problemNote);
    layout->addWidget(buttons);
    // Loading comes before the connections, or each text and index set would run the checks while
    // other fields are still unfilled.
    load();
    // QOverload picks the signal with the int: in Qt 5 there is also one with a QString, and the
    // bare name would be ambiguous.
    connect(kindBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &ChannelEditDialog::kindChosen);
    connect(name, &QLineEdit::textChanged, this, &ChannelEditDialog::updateAcceptable);
    connect(webFields, &WebChannelFields::edited, this, &ChannelEditDialog::updateAcceptable);
    connect(emailFields, &EmailChannelFields::edited, this, &ChannelEditDialog::updateAcceptable);
    connect(commandFields, &CommandChannelFields::edited, this, &ChannelEditDialog::updateAcceptable);
    // Nothing was listening during load(), so the first update is made by hand. It ends in
    // updateAcceptable(), which sets the OK button too.
    kindChosen();
}

void ChannelEditDialog::addCommonRows(QFormLayout *form)
{
    name = new QLineEdit;
    name->setObjectName(QStringLiteral("channelNameEdit"));
    form->addRow(QStringLiteral("名称"), name);
    kindBox = new QComboBox;
    kindBox->setObjectName(QStringLiteral("channelKindBox"));
    // The kind travels as the item's data, so kind() and load() depend neither on the order of the
    // entries nor on their captions.
    for (ChannelConfig::Kind each : editedKinds)
        kindBox->addItem(ChannelConfig::kindCaption(each), int(each));
    form->addRow(QStringLiteral("类型"), kindBox);
    enabled = new QCheckBox(QStringLiteral("开启"));
    enabled->setObjectName(QStringLiteral("channelEnabledCheck"));
    form->addRow(enabled);
}

void ChannelEditDialog::addChangeRows(QFormLayout *form)
{
    // The order here is the order on screen. Each change is a bit that channel() combines with the
    // others, so its check box is kept paired with it.
    const QVector<QPair<ChannelConfig::Change, QString>> captions = {
        {ChannelConfig::Down, QStringLiteral("中断")},
        {ChannelConfig::Up, QStringLiteral("恢复")},
        {ChannelConfig::Degraded, QStringLiteral("丢包/延迟高")},
        {ChannelConfig::Normal, QStringLiteral("恢复正常")},
    };
    auto *row = new QHBoxLayout;
    for (const auto &caption : captions) {
        auto *check = new QCheckBox(caption.second);
        check->setObjectName(QStringLiteral("channelChange_%1").arg(ChannelConfig::changeName(caption.first)));
        row->addWidget(check);
        changeChecks.append({caption.first, check});
    }
    row->addStretch();
    form->addRow(QStringLiteral("发送"), row);
    reminder = new QSpinBox;
    reminder->setObjectName(QStringLiteral("channelReminderBox"));
    reminder->setRange(0, ChannelConfig::longestReminderMinutes);
    reminder->setSuffix(QStringLiteral(" 分钟"));
    // A spin box shows this text in place of its minimum, so 0 reads as no reminder instead of as
    // zero minutes.
    reminder->setSpecialValueText(QStringLiteral("不提醒"));
    form->addRow(QStringLiteral("中断期间每隔"), reminder);
}

void ChannelEditDialog::load()
{
    name->setText(original.name);
    // findData() gives -1 for a kind that is not offered; the box then shows no choice, and kind()
    // reads the missing data as 0.
    kindBox->setCurrentIndex(kindBox->findData(int(original.kind)));
    enabled->setChecked(original.enabled);
    for (const auto &check : changeChecks)
        check.second->setChecked(original.carries(check.first));
    reminder->setValue(original.reminderMinutes);
    // All three groups are filled whatever the kind, so one that a switch of kind brings up has
    // already been loaded from the channel.
    webFields->load(original);
    emailFields->load(original);
    commandFields->load(original);
}

ChannelConfig::Kind ChannelEditDialog::kind() const
{
    return ChannelConfig::Kind(kindBox->currentData().toInt());
}

QWidget *ChannelEditDialog::fieldsShown() const
{
    switch (kind()) {
    case ChannelConfig::Kind::Email:
        return emailFields;
    case ChannelConfig::Kind::Command:
        return commandFields;
    // Of the kinds offered, Webhook, DingTalk, WeCom and Feishu end up here. A new kind gets the
    // web fields unless it has a case of its own.
    default:
        return webFields;
    }
}

void ChannelEditDialog::kindChosen()
{
    const ChannelConfig::Kind chosen = kind();
    fieldBox->setTitle(ChannelConfig::kindCaption(chosen));
    // Called for Email and Command as well, although the web fields are hidden for them, so
    // setKind() has to accept every kind offered.
    webFields->setKind(chosen);
    QWidget *shown = fieldsShown();
    for (QWidget *each : {static_cast<QWidget *>(webFields), static_cast<QWidget *>(emailFields),
                          static_cast<QWidget *>(commandFields)})
        each->setVisible(each == shown);
    // Follows the changes of visibility, because the size is worked out from the widgets shown at
    // that moment.
    adjustSize();
    updateAcceptable();
}

ChannelConfig ChannelEditDialog::channel() const
{
    // Starting from the original carries over what the dialog has no widget for, such as the id.
    ChannelConfig edited = original;
    edited.name = name->text().trimmed();
    edited.kind = kind();
    edited.enabled = enabled->isChecked();
    // The loop only sets bits, so without this a box the user has cleared would keep its bit from
    // the original. With just the first two boxes ticked, the result is Down | Up.
    edited.changes = 0;
    for (const auto &check : changeChecks) {
        if (check.second->isChecked())
            edited.changes |= check.first;
    }
    edited.reminderMinutes = reminder->value();
    // Only the group on screen is stored: what was typed under another kind before a switch is
    // left out of the result.
    QWidget *shown = fieldsShown();
    if (shown == emailFields)
        emailFields->store(edited);
    else if (shown == commandFields)
        commandFields->store(edited);
    else
        webFields->store(edited);
    return edited;
}

void ChannelEditDialog::updateAcceptable()
{
    const ChannelConfig edited = channel();
    // channel() has trimmed the name already, so one made only of spaces counts as missing. A
    // missing name is reported ahead of any other problem.
    const QString problem = edited.name.isEmpty() ? QStringLiteral("缺少名称") : edited.problem();
    problemNote->setText(problem);
    if (okButton)
        okButton->setEnabled(problem.isEmpty());
}
