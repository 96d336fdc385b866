// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_CSVFIELD_H
#define ZENTIRO_CSVFIELD_H

#include <QString>

// One field of a CSV line. Text a spreadsheet would run as a formula (a
// leading = + - @, tab or carriage return) gets an apostrophe first, so it
// is shown instead; then the field is quoted as RFC 4180 asks when it holds
// a comma, a quote or a line break, with quotes doubled.
QString csvField(const QString &text);

#endif // ZENTIRO_CSVFIELD_H
