// SPDX-License-Identifier: MIT
#include "history/periodpicker.h"

#include <QDateTime>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

PeriodPicker::PeriodPicker(QWidget *parent)
    : QWidget(parent), startEdit(new QDateTimeEdit(this)), showButton(new QPushButton(QStringLiteral("显示"), this))
{
    setObjectName(QStringLiteral("periodPicker"));
    startEdit->setObjectName(QStringLiteral("periodStartEdit"));
    startEdit->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
    startEdit->setCalendarPopup(true);
    startEdit->setDateTime(QDateTime::currentDateTime());
    showButton->setObjectName(QStringLiteral("showPeriodButton"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(QStringLiteral("从"), this));
    layout->addWidget(startEdit);
    layout->addWidget(showButton);
    connect(showButton, &QPushButton::clicked, this, [this] { emit chosen(start()); });
}

void PeriodPicker::setStart(qint64 fromMs)
{
    startEdit->setDateTime(QDateTime::fromMSecsSinceEpoch(fromMs));
}

qint64 PeriodPicker::start() const
{
    return startEdit->dateTime().toMSecsSinceEpoch();
}
