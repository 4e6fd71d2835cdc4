/*
 * A list whose items keep two strings in Qt::UserRole and UserRole + 1 and a span in UserRole + 2.
 * Dragging the current item packs these through SpanDrag and shows a pixmap built from the item's
 * icon and text; drag enter and move are handled by SpanDrag, while every drop is ignored.
 */
#include "ui/playback/eventtimespanlistwidget.h"

#include "ui/playback/spandrag.h"

#include <QDropEvent>
#include <QMimeData>

EventTimeSpanListWidget::EventTimeSpanListWidget(QWidget* parent)
    : QListWidget(parent)
{
    setViewMode(QListView::ListMode);
    SpanDrag::SetUpView(this);
}

QPixmap EventTimeSpanListWidget::CreateDragItem(QIcon icon, QString text)
{
    return SpanDrag::CreateDragPixmap(icon, text);
}

QMimeData* EventTimeSpanListWidget::MimeDataForItem(const QListWidgetItem* item)
{
    // A null item yields null MIME data.
    if (!item)
        return nullptr;
    return SpanDrag::MakeMimeData(item->data(Qt::UserRole).toString(), item->data(Qt::UserRole + 1).toString(),
                                  SpanDrag::SpanFromData(item->data(Qt::UserRole + 2)));
}

void EventTimeSpanListWidget::startDrag(Qt::DropActions supportedActions)
{
    Q_UNUSED(supportedActions)
    QListWidgetItem* item = currentItem();
    if (!item)
        return;
    SpanDrag::Execute(this, MimeDataForItem(item),
                      CreateDragItem(item->data(Qt::DecorationRole).value<QIcon>(),
                                     item->data(Qt::DisplayRole).toString()));
}

void EventTimeSpanListWidget::dragEnterEvent(QDragEnterEvent* event)
{
    SpanDrag::HandleDragEnter(event);
}

void EventTimeSpanListWidget::dragMoveEvent(QDragMoveEvent* event)
{
    SpanDrag::HandleDragMove(this, event);
}

void EventTimeSpanListWidget::dropEvent(QDropEvent* event)
{
    // Drops are refused even though drag enter and move are handled.
    event->ignore();
}
