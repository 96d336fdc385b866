// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_CHANNELSPAGE_H
#define ZENTIRO_CHANNELSPAGE_H

#include "alerts/channels/channelconfig.h"
#include "alerts/preferences/preferencespage.h"

#include <QVector>

class ChannelTester;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// 通知渠道: the channels that tell people away from the desk, added, edited
// and removed here and written to the settings file on OK; 发送测试 sends a
// sample through the chosen one as it is shown, and tells how it went.
class ChannelsPage : public PreferencesPage
{
    Q_OBJECT

public:
    explicit ChannelsPage(const QString &settingsPath, QWidget *parent = nullptr);

    // The channels are no single settings: save() writes them.
    void addChanges(SettingChanges &) const override {}
    bool save() override;

private:
    QHBoxLayout *buttonRow();
    void showChannels(int selected);
    void updateButtons();
    int selectedRow() const;
    void addChannel();
    void editChannel();
    // row -1: a new channel.
    void edit(const ChannelConfig &channel, int row);
    void removeChannel();
    void switched(QTreeWidgetItem *item, int column);
    void sendTest();
    void testFinished(bool delivered, const QString &outcome);

    QString path;
    QVector<ChannelConfig> saved;
    QVector<ChannelConfig> channels;
    QTreeWidget *list;
    QPushButton *addButton = nullptr;
    QPushButton *editButton = nullptr;
    QPushButton *removeButton = nullptr;
    QPushButton *testButton = nullptr;
    QLabel *note;
    ChannelTester *tester;
    QString testedName;
};

#endif // ZENTIRO_CHANNELSPAGE_H
