// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_CHANNELFIELDROWS_H
#define ZENTIRO_CHANNELFIELDROWS_H

#include <QString>
#include <QStringList>

class QFormLayout;
class QLineEdit;
class QPlainTextEdit;

// The rows the channel fields share, and their text both ways.
namespace ChannelFieldRows {

QLineEdit *addLine(QFormLayout *form, const QString &label, const QString &objectName);
// Echoes dots: a secret is never shown.
QLineEdit *addSecret(QFormLayout *form, const QString &label, const QString &objectName);
// One entry a line.
QPlainTextEdit *addLines(QFormLayout *form, const QString &label, const QString &objectName);
QStringList linesOf(const QPlainTextEdit *edit);

} // namespace ChannelFieldRows

#endif // ZENTIRO_CHANNELFIELDROWS_H
