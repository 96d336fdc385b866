// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_PERIODPICKER_H
#define ZENTIRO_PERIODPICKER_H

#include <QWidget>

class QDateTimeEdit;
class QPushButton;

// "从 <date and time> 显示": the start of the period a history window shows,
// for the length of the range chosen beside it.
class PeriodPicker : public QWidget
{
    Q_OBJECT

public:
    explicit PeriodPicker(QWidget *parent = nullptr);

    void setStart(qint64 fromMs);
    qint64 start() const;

signals:
    void chosen(qint64 fromMs);

private:
    QDateTimeEdit *startEdit;
    QPushButton *showButton;
};

#endif // ZENTIRO_PERIODPICKER_H
