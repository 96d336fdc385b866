// SPDX-License-Identifier: MIT
#include "targets/addresseditdelegate.h"

void AddressEditDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                       const QModelIndex &index) const
{
    const QString before = index.data(Qt::EditRole).toString();
    QStyledItemDelegate::setModelData(editor, model, index);
    if (index.data(Qt::EditRole).toString() != before)
        // setModelData() is const; the signal changes nothing of the delegate.
        emit const_cast<AddressEditDelegate *>(this)->addressEdited(index.row());
}
