// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_INIEDITOR_H
#define ZENTIRO_INIEDITOR_H

#include <QByteArray>
#include <QString>
#include <QVariant>

// Changes one value of a settings file in the toolkit's INI format and
// nothing else: every other line (comments, spacing, the order of sections,
// keys the program does not know, lines the toolkit can't read) stays byte
// for byte. The value is written as the toolkit writes it, and the file is
// replaced whole or not at all.
class IniEditor
{
public:
    enum class Outcome { Unchanged, Written, Failed };

    // key as the toolkit takes it ("group/name"). Unchanged, writing
    // nothing, when the file already holds this value; Failed with a
    // message in error.
    static Outcome setValue(const QString &path, const QString &key, const QVariant &value, QString *error);

private:
    struct Encoded
    {
        QByteArray section; // "[group]"
        QByteArray name;    // the key as written before "="
        QByteArray line;    // "name=value"
        QVariant readBack;  // the value as the toolkit reads the line
    };

    static bool encode(const QString &key, const QVariant &value, Encoded *encoded);
    static QByteArray spliced(const QByteArray &file, const Encoded &encoded);
};

#endif // ZENTIRO_INIEDITOR_H
