// SPDX-License-Identifier: MIT
#include "history/periodpicker.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// Lets the user type a start time and hands it out as milliseconds since the epoch. start() parses
// the field afresh on each call, and its -1 both disables the button while the text is unfinished
// and keeps chosen from being emitted. setStart() goes the other way, writing a time into the
// field without emitting chosen.
const QString PeriodPicker::format = QStringLiteral("yyyy-MM-dd HH:mm");

PeriodPicker::PeriodPicker(QWidget *parent)
    : QWidget(parent), startEdit(new QLineEdit(this)), showButton(new QPushButton(QStringLiteral("显示"), this))
{
    setObjectName(QStringLiteral("periodPicker"));
    startEdit->setObjectName(QStringLiteral("periodStartEdit"));
    startEdit->setPlaceholderText(format);
    startEdit->setMaxLength(format.size());
    startEdit->setMinimumWidth(startEdit->fontMetrics().horizontalAdvance(format + QStringLiteral("00")));
    showButton->setObjectName(QStringLiteral("showPeriodButton"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(QStringLiteral("从"), this));
    layout->addWidget(startEdit);
    layout->addWidget(showButton);
    connect(startEdit, &QLineEdit::textChanged, this, [this] { showButton->setEnabled(start() >= 0); });
    // click() does nothing on a disabled button, so Return cannot submit text that does not parse.
    connect(startEdit, &QLineEdit::returnPressed, showButton, &QPushButton::click);
    connect(showButton, &QPushButton::clicked, this, [this] {
        if (start() >= 0)
            emit chosen(start());
    });
    setStart(QDateTime::currentMSecsSinceEpoch());
}

void PeriodPicker::setStart(qint64 fromMs)
{
    // The format has no seconds, so 12:34:56 reads back from start() as 12:34:00.
    startEdit->setText(QDateTime::fromMSecsSinceEpoch(fromMs).toString(format));
}

qint64 PeriodPicker::start() const
{
    const QDateTime parsed = QDateTime::fromString(startEdit->text().trimmed(), format);
    return parsed.isValid() ? parsed.toMSecsSinceEpoch() : -1;
}
