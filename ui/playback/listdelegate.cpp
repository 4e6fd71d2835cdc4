/*
 * Paints one item of a view from its model data: the item's icon on the left, when it has one, and
 * the display text of the span stored under Qt::UserRole + 2. Every item gets the same fixed size
 * hint.
 */
#include "ui/playback/listdelegate.h"

#include "ui/playback/spandrag.h"

#include <QIcon>
#include <QPainter>

ListDelegate::ListDelegate(QObject* parent)
    : QAbstractItemDelegate(parent)
{
}

ListDelegate::~ListDelegate() = default;

void ListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const YVN::EventTimeSpan span = SpanDrag::SpanFromData(index.data(Qt::UserRole + 2));
    const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
    int textLeft = 10;
    if (!icon.isNull()) {
        icon.paint(painter, option.rect.adjusted(5, 10, -10, -10), Qt::AlignLeft | Qt::AlignVCenter, QIcon::Normal,
                   QIcon::Off);
        // With an icon the text starts 55 px in, clear of the icon; without one it starts 10 px
        // in.
        textLeft = 55;
    }
    painter->drawText(option.rect.adjusted(textLeft, 0, -10, -30), Qt::AlignLeft | Qt::AlignBottom, span.text);
}

QSize ListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    Q_UNUSED(option)
    Q_UNUSED(index)
    return QSize(200, 60);
}
