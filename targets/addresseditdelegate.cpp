// SPDX-License-Identifier: MIT
#include "targets/addresseditdelegate.h"

#include <QApplication>
#include <QPainter>

namespace {
// Between the address and its name, and the least room worth a name.
constexpr int nameGap = 12;
constexpr int leastNameWidth = 24;
} // namespace

// The base class draws the cell first; the name then goes into the room left beside the address.
// Without a lookup or a name the cell stays as drawn.
void AddressEditDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                const QModelIndex &index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    const QString address = index.data(Qt::DisplayRole).toString();
    const QString name = nameOf ? nameOf(address) : QString();
    if (name.isEmpty())
        return;
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    const QWidget *widget = item.widget;
    const QStyle *style = widget ? widget->style() : QApplication::style();
    // The style says where the text lies within the cell, so the name starts from the address
    // itself and not from the cell's edge.
    const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &item, widget);
    const int left = text.left() + item.fontMetrics.horizontalAdvance(address) + nameGap;
    // With left at 100 and right at 120 only 20 pixels remain, so no name is drawn.
    if (text.right() - left < leastNameWidth)
        return;
    const QRect room(left, text.top(), text.right() - left, text.height());
    const bool selected = item.state & QStyle::State_Selected;
    QColor colour = item.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    colour.setAlphaF(0.55);
    // The view's painter goes on to other cells, so the font and pen must be put back.
    painter->save();
    painter->setFont(item.font);
    painter->setPen(colour);
    painter->drawText(room, Qt::AlignLeft | Qt::AlignVCenter,
                      item.fontMetrics.elidedText(name, Qt::ElideRight, room.width()));
    painter->restore();
}

void AddressEditDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                       const QModelIndex &index) const
{
    // Read before the base class writes: comparing what the model holds before and after means an
    // unchanged or refused edit sends no signal.
    const QString before = index.data(Qt::EditRole).toString();
    QStyledItemDelegate::setModelData(editor, model, index);
    if (index.data(Qt::EditRole).toString() != before)
        // setModelData() is const; the signal changes nothing of the delegate.
        emit const_cast<AddressEditDelegate *>(this)->addressEdited(index.row());
}
