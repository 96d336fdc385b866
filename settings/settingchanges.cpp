// SPDX-License-Identifier: MIT
#include "settings/settingchanges.h"

// Overwrites an earlier change of the same key where it stands, so keys keep the order they were
// first set in.
void SettingChanges::add(const Change &change)
{
    for (Change &existing : list) {
        if (existing.key == change.key) {
            existing = change;
            return;
        }
    }
    list.append(change);
}
