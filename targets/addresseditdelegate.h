// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_ADDRESSEDITDELEGATE_H
#define ZENTIRO_ADDRESSEDITDELEGATE_H

#include <QStyledItemDelegate>

// Edits a row's address in place and says when the user changed it: an
// edited address is a new target.
class AddressEditDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override;

signals:
    void addressEdited(int row);
};

#endif // ZENTIRO_ADDRESSEDITDELEGATE_H
