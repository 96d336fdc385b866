// SPDX-License-Identifier: MIT
#include "alerts/preferences/channelfieldrows.h"

#include <QFontMetrics>
#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace {
// A few entries show without scrolling.
constexpr int linesShown = 3;
} // namespace

namespace ChannelFieldRows {

// Adds labelled text rows to a form and turns a box of several lines back into a list of entries.
// Each add function returns its widget for the caller to read and fill; once the form is a
// widget's layout, that widget owns it.
QLineEdit *addLine(QFormLayout *form, const QString &label, const QString &objectName)
{
    auto *edit = new QLineEdit;
    edit->setObjectName(objectName);
    form->addRow(label, edit);
    return edit;
}

QLineEdit *addSecret(QFormLayout *form, const QString &label, const QString &objectName)
{
    QLineEdit *edit = addLine(form, label, objectName);
    edit->setEchoMode(QLineEdit::Password);
    return edit;
}

QPlainTextEdit *addLines(QFormLayout *form, const QString &label, const QString &objectName)
{
    auto *edit = new QPlainTextEdit;
    edit->setObjectName(objectName);
    // Tab moves on to the next field instead of typing a tab character.
    edit->setTabChangesFocus(true);
    // Frame and margin count at top and bottom: a frame of 1 and a margin of 4 add 2 + 8 = 10
    // pixels to the three lines.
    const int frame = 2 * edit->frameWidth() + int(edit->document()->documentMargin() * 2);
    edit->setFixedHeight(edit->fontMetrics().lineSpacing() * linesShown + frame);
    form->addRow(label, edit);
    return edit;
}

// Trims every line and drops blank ones, so the lines "a", "" and " b " give two entries, "a" and
// "b".
QStringList linesOf(const QPlainTextEdit *edit)
{
    QStringList lines;
    for (const QString &line : edit->toPlainText().split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty())
            lines.append(line.trimmed());
    }
    return lines;
}

} // namespace ChannelFieldRows
