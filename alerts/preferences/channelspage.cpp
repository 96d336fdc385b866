// SPDX-License-Identifier: MIT
#include "alerts/preferences/channelspage.h"

#include "alerts/channels/channelstore.h"
#include "alerts/channels/channeltester.h"
#include "alerts/preferences/channeleditdialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// Keeps a working list of channels behind a tree widget, one row per channel in the same order, so
// a row number is also an index into channels. Adding, editing, removing and ticking change only
// that list; apart from a tick, which the item shows already, each is followed by showChannels()
// rebuilding the rows. save() writes the list out if it differs from saved, the state last read or
// written. Tests go through one tester, whose busy state and the selection together decide which
// buttons are enabled.
enum Column { NameColumn, KindColumn, EnabledColumn, ColumnCount };
} // namespace

ChannelsPage::ChannelsPage(const QString &settingsPath, QWidget *parent)
    : PreferencesPage(parent)
    , path(settingsPath)
    , saved(ChannelStore::load(settingsPath))
    , channels(saved)
    , tester(new ChannelTester(this))
{
    setObjectName(QStringLiteral("channelsPage"));
    list = new QTreeWidget;
    list->setObjectName(QStringLiteral("channelList"));
    list->setRootIsDecorated(false);
    list->setColumnCount(ColumnCount);
    list->setHeaderLabels({QStringLiteral("名称"), QStringLiteral("类型"), QStringLiteral("开启")});
    list->header()->setSectionResizeMode(NameColumn, QHeaderView::Stretch);
    note = new QLabel;
    note->setObjectName(QStringLiteral("channelNote"));
    note->setWordWrap(true);
    note->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(list);
    layout->addLayout(buttonRow());
    layout->addWidget(note);
    // Has to follow buttonRow(): showChannels() ends in updateButtons(), which uses the buttons
    // made there.
    showChannels(0);
    connect(list, &QTreeWidget::itemSelectionChanged, this, &ChannelsPage::updateButtons);
    connect(list, &QTreeWidget::itemDoubleClicked, this, &ChannelsPage::editChannel);
    connect(list, &QTreeWidget::itemChanged, this, &ChannelsPage::switched);
    connect(tester, &ChannelTester::finished, this, &ChannelsPage::testFinished);
}

QHBoxLayout *ChannelsPage::buttonRow()
{
    addButton = new QPushButton(QStringLiteral("添加…"));
    addButton->setObjectName(QStringLiteral("addChannelButton"));
    editButton = new QPushButton(QStringLiteral("编辑…"));
    editButton->setObjectName(QStringLiteral("editChannelButton"));
    removeButton = new QPushButton(QStringLiteral("删除"));
    removeButton->setObjectName(QStringLiteral("removeChannelButton"));
    testButton = new QPushButton(QStringLiteral("发送测试"));
    testButton->setObjectName(QStringLiteral("testChannelButton"));
    auto *row = new QHBoxLayout;
    for (QPushButton *button : {addButton, editButton, removeButton, testButton})
        row->addWidget(button);
    row->addStretch();
    connect(addButton, &QPushButton::clicked, this, &ChannelsPage::addChannel);
    connect(editButton, &QPushButton::clicked, this, &ChannelsPage::editChannel);
    connect(removeButton, &QPushButton::clicked, this, &ChannelsPage::removeChannel);
    connect(testButton, &QPushButton::clicked, this, &ChannelsPage::sendTest);
    return row;
}

void ChannelsPage::showChannels(int selected)
{
    {
        // Filling the items would emit itemChanged and run switched() while the rows are still
        // being built. The blocker ends with this scope, so the selection made below is heard
        // again.
        const QSignalBlocker quiet(list);
        list->clear();
        for (const ChannelConfig &channel : channels) {
            auto *item = new QTreeWidgetItem(list);
            item->setText(NameColumn, channel.name);
            item->setText(KindColumn, ChannelConfig::kindCaption(channel.kind));
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(EnabledColumn, channel.enabled ? Qt::Checked : Qt::Unchecked);
        }
    }
    // An index outside the list selects nothing. That happens with 0 on an empty list at the
    // start, and with -1 once the last channel is removed.
    if (selected >= 0 && selected < channels.size())
        list->setCurrentItem(list->topLevelItem(selected));
    // Called outright because no signal may come: the clearing was silent, and an empty list has
    // nothing to select.
    updateButtons();
}

int ChannelsPage::selectedRow() const
{
    const QList<QTreeWidgetItem *> chosen = list->selectedItems();
    return chosen.isEmpty() ? -1 : list->indexOfTopLevelItem(chosen.first());
}

void ChannelsPage::updateButtons()
{
    const bool chosen = selectedRow() >= 0;
    editButton->setEnabled(chosen);
    removeButton->setEnabled(chosen);
    testButton->setEnabled(chosen && !tester->isBusy());
}

void ChannelsPage::addChannel()
{
    ChannelConfig fresh;
    // Given the working list, not the saved one, so that channels added but not yet saved are
    // taken into account. The new channel joins the list only when its dialog is accepted.
    fresh.id = ChannelStore::unusedId(channels);
    edit(fresh, -1);
}

void ChannelsPage::editChannel()
{
    const int row = selectedRow();
    if (row >= 0)
        edit(channels.at(row), row);
}

void ChannelsPage::edit(const ChannelConfig &channel, int row)
{
    auto *dialog = new ChannelEditDialog(channel, this);
    // Each edit makes a new dialog; without this, closed ones would pile up as children of the
    // page.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog, row] {
        if (row < 0)
            channels.append(dialog->channel());
        else
            channels[row] = dialog->channel();
        // After an append to two channels the size is 3, so the new row 2 is selected; an edited
        // channel keeps its row.
        showChannels(row < 0 ? int(channels.size()) - 1 : row);
    });
    // Returns at once, so the result arrives through the accepted handler. The dialog is window
    // modal, which keeps the user from removing rows on this page while the captured row number
    // waits to be used.
    dialog->open();
}

void ChannelsPage::removeChannel()
{
    const int row = selectedRow();
    if (row < 0)
        return;
    channels.remove(row);
    // Selects the row that moved up into the gap, or else the new last one: removing row 2 of
    // three leaves two channels and selects min(2, 1) = 1.
    showChannels(qMin(row, int(channels.size()) - 1));
}

// itemChanged is emitted for any column, but only the check box carries data back. It goes
// straight into channels, so no rebuild is needed.
void ChannelsPage::switched(QTreeWidgetItem *item, int column)
{
    const int row = list->indexOfTopLevelItem(item);
    if (column == EnabledColumn && row >= 0)
        channels[row].enabled = item->checkState(EnabledColumn) == Qt::Checked;
}

void ChannelsPage::sendTest()
{
    const int row = selectedRow();
    if (row < 0 || tester->isBusy())
        return;
    // The name is kept because the selection can move, or the channel be edited or removed, before
    // the outcome arrives.
    testedName = channels.at(row).name;
    note->setText(QStringLiteral("正在向“%1”发送测试消息…").arg(testedName));
    tester->send(channels.at(row));
    updateButtons();
}

void ChannelsPage::testFinished(bool delivered, const QString &outcome)
{
    Q_UNUSED(delivered)
    note->setText(QStringLiteral("“%1”：%2").arg(testedName, outcome));
    updateButtons();
}

// Writes nothing when the list equals the saved one, which includes edits that were taken back. On
// failure the reason goes into the note and saved stays as it was, so the next call tries again.
bool ChannelsPage::save()
{
    if (channels == saved)
        return true;
    QString error;
    if (!ChannelStore::save(path, channels, &error)) {
        note->setText(QStringLiteral("无法保存通知渠道：%1").arg(error));
        return false;
    }
    saved = channels;
    return true;
}
