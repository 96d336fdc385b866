// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_READONLYCELLDELEGATE_H
#define ZENTIRO_READONLYCELLDELEGATE_H

#include <QStyledItemDelegate>

// Shows a cell that only the program writes: no editor opens on it.
class ReadOnlyCellDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
};

#endif // ZENTIRO_READONLYCELLDELEGATE_H
