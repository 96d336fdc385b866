// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_PREFERENCESPAGE_H
#define ZENTIRO_PREFERENCESPAGE_H

#include "settings/settingchanges.h"

#include <QWidget>

// One page of 首选项: its rows, the values they show, and whether they can
// be taken as they are.
class PreferencesPage : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;

    // Adds the values as the page shows them.
    virtual void addChanges(SettingChanges &changes) const = 0;
    // False while a value can't be taken: OK waits.
    virtual bool acceptable() const { return true; }
    // Writes what the page keeps outside the settings above, on OK; false,
    // with the reason shown on the page, when it could not.
    virtual bool save() { return true; }

signals:
    void acceptableChanged();
};

#endif // ZENTIRO_PREFERENCESPAGE_H
