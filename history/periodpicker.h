// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_PERIODPICKER_H
#define ZENTIRO_PERIODPICKER_H

#include <QWidget>

class QLineEdit;
class QPushButton;

// "从 <date and time> 显示": the start of the period a history window shows,
// for the length of the range chosen beside it. Written as text: the
// toolkit built for Windows leaves out the date and time spin boxes.
class PeriodPicker : public QWidget
{
    Q_OBJECT

public:
    static const QString format;

    explicit PeriodPicker(QWidget *parent = nullptr);

    void setStart(qint64 fromMs);
    // -1 while the text is no date and time.
    qint64 start() const;

signals:
    void chosen(qint64 fromMs);

private:
    QLineEdit *startEdit;
    QPushButton *showButton;
};

#endif // ZENTIRO_PERIODPICKER_H
