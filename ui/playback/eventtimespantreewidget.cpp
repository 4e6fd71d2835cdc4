/*
 * Turns a tree item into a drag of the span it stores. startDrag takes the current item, builds
 * the payload from the item's column-0 data and a picture from its row widget or from its own icon
 * and text, then hands both to SpanDrag. Drag enter and move go to SpanDrag too, but drops are
 * ignored here.
 */
#include "ui/playback/eventtimespantreewidget.h"

#include "core/logging.h"
#include "ui/playback/playbackeventwidget.h"
#include "ui/playback/spandrag.h"

#include <QDropEvent>
#include <QMimeData>

EventTimeSpanTreeWidget::EventTimeSpanTreeWidget(QWidget* parent)
    : QTreeWidget(parent)
{
    SpanDrag::SetUpView(this);
}

QPixmap EventTimeSpanTreeWidget::CreateDragItem(QIcon icon, QString text)
{
    return SpanDrag::CreateDragPixmap(icon, text);
}

QMimeData* EventTimeSpanTreeWidget::MimeDataForItem(const QTreeWidgetItem* item)
{
    if (!item)
        return nullptr;
    // The three column-0 roles are read in the order device token, video-source token, span;
    // SpanFromData turns the stored variant back into a span.
    return SpanDrag::MakeMimeData(item->data(0, Qt::UserRole).toString(), item->data(0, Qt::UserRole + 1).toString(),
                                  SpanDrag::SpanFromData(item->data(0, Qt::UserRole + 2)));
}

QPixmap EventTimeSpanTreeWidget::DragPixmapForItem(QTreeWidgetItem* item)
{
    // A device row's item widget holds its picture and name; an item with no such widget falls
    // back to its own decoration and display roles.
    if (auto* row = qobject_cast<PlaybackEventWidget*>(itemWidget(item, 0)))
        return CreateDragItem(row->GetIcon(), row->GetName());
    return CreateDragItem(item->data(0, Qt::DecorationRole).value<QIcon>(), item->data(0, Qt::DisplayRole).toString());
}

void EventTimeSpanTreeWidget::startDrag(Qt::DropActions supportedActions)
{
    Q_UNUSED(supportedActions)
    QTreeWidgetItem* item = currentItem();
    // With no current item there is nothing to drag; supportedActions plays no part in the drag.
    if (!item)
        return;
    SpanDrag::Execute(this, MimeDataForItem(item), DragPixmapForItem(item));
}

void EventTimeSpanTreeWidget::dragEnterEvent(QDragEnterEvent* event)
{
    SpanDrag::HandleDragEnter(event);
}

void EventTimeSpanTreeWidget::dragMoveEvent(QDragMoveEvent* event)
{
    SpanDrag::HandleDragMove(this, event);
}

void EventTimeSpanTreeWidget::dropEvent(QDropEvent* event)
{
    // Ignoring the event rejects every drop, even one the enter and move handlers let through.
    event->ignore();
}
