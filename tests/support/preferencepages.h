// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_PREFERENCEPAGES_H
#define ZENTIRO_PREFERENCEPAGES_H

#include <QString>

class PreferencesDialog;
class QWidget;

// 首选项 as a user reaches it: opened with Ctrl+, and its pages chosen by
// clicking their captions in the list.
namespace PreferencePages {

// The dialog opened from the window, or null when none came.
PreferencesDialog *open(QWidget &window);
// Clicks the page's caption; true when that page is the one shown.
bool show(PreferencesDialog &dialog, const QString &caption);

} // namespace PreferencePages

#endif // ZENTIRO_PREFERENCEPAGES_H
