// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_CHANNELEDITDIALOG_H
#define ZENTIRO_CHANNELEDITDIALOG_H

#include "alerts/channels/channelconfig.h"

#include <QDialog>
#include <QVector>

class CommandChannelFields;
class EmailChannelFields;
class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QGroupBox;
class WebChannelFields;

// One channel's settings: its name, kind, the changes it carries, and the
// fields of its kind. OK waits until the channel could send.
class ChannelEditDialog : public QDialog
{
    Q_OBJECT

public:
    ChannelEditDialog(const ChannelConfig &channel, QWidget *parent);

    // The channel as the dialog shows it.
    ChannelConfig channel() const;

private:
    void addCommonRows(QFormLayout *form);
    void addChangeRows(QFormLayout *form);
    void load();
    void kindChosen();
    void updateAcceptable();
    // The fields of the kind chosen; the others are hidden.
    QWidget *fieldsShown() const;
    ChannelConfig::Kind kind() const;

    ChannelConfig original;
    QLineEdit *name;
    QComboBox *kindBox;
    QCheckBox *enabled;
    QVector<QPair<ChannelConfig::Change, QCheckBox *>> changeChecks;
    QSpinBox *reminder;
    QGroupBox *fieldBox;
    WebChannelFields *webFields;
    EmailChannelFields *emailFields;
    CommandChannelFields *commandFields;
    QLabel *problemNote;
    QPushButton *okButton = nullptr;
};

#endif // ZENTIRO_CHANNELEDITDIALOG_H
