// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_MESSAGECAPTURE_H
#define ZENTIRO_MESSAGECAPTURE_H

#include <QStringList>

// Collects the debug lines written while it lives, as the default
// message pattern would print them (no file, line or function).
class MessageCapture
{
public:
    MessageCapture();
    ~MessageCapture();
    MessageCapture(const MessageCapture &) = delete;
    MessageCapture &operator=(const MessageCapture &) = delete;

    QStringList lines() const;
    // Lines that start with prefix, in order.
    QStringList linesStartingWith(const QString &prefix) const;
    void clear();
};

#endif // ZENTIRO_MESSAGECAPTURE_H
