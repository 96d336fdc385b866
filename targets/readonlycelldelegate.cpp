// SPDX-License-Identifier: MIT
#include "targets/readonlycelldelegate.h"

// A null editor leaves the view nothing to open, whatever triggered the edit.
QWidget *ReadOnlyCellDelegate::createEditor(QWidget *, const QStyleOptionViewItem &,
                                            const QModelIndex &) const
{
    return nullptr;
}
