// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_ADDRESSEDITDELEGATE_H
#define ZENTIRO_ADDRESSEDITDELEGATE_H

#include <QStyledItemDelegate>

#include <functional>

// Edits a row's address in place and says when the user changed it: an
// edited address is a new target. Where the address has a name, it paints
// the name after the address in a lighter colour; the cell's text stays the
// bare address.
class AddressEditDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;
    using NameOf = std::function<QString(const QString &address)>;

    void setNameOf(NameOf names) { nameOf = std::move(names); }
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;

    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override;

signals:
    void addressEdited(int row);

private:
    NameOf nameOf;
};

#endif // ZENTIRO_ADDRESSEDITDELEGATE_H
