/*
 * Helpers the two span views share for dragging a recorded span to the playback grid. A view is
 * prepared once with SetUpView. A drag then builds its payload with MakeMimeData, draws a picture
 * with CreateDragPixmap and hands both to Execute. HandleDragEnter and HandleDragMove decide what
 * a view does with a drag passing over it.
 */
#include "ui/playback/spandrag.h"

#include "ui/live/dragpayloads.h"

#include <QAbstractItemView>
#include <QDrag>
#include <QWidget>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QTextOption>

namespace SpanDrag {

void SetUpView(QAbstractItemView* view)
{
    view->setIconSize(QSize(24, 24));
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setDragEnabled(true);
    view->setDefaultDropAction(Qt::MoveAction);
    view->setAcceptDrops(true);
    view->setDropIndicatorShown(true);
}

QPixmap CreateDragPixmap(const QIcon& icon, const QString& text)
{
    QImage image(186, 26, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    // A new QImage holds undefined pixels. Source mode writes transparency straight into them
    // instead of blending over them, and SourceOver then draws the icon and text normally.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(image.rect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawPixmap(QRect(0, 1, 24, 24), icon.pixmap(QSize(24, 24), QIcon::Normal, QIcon::Off));
    painter.drawText(QRectF(26, 0, 170, 20), text, QTextOption());
    painter.end();
    return QPixmap::fromImage(image);
}

YVN::EventTimeSpan SpanFromData(const QVariant& data)
{
    return data.canConvert<YVN::EventTimeSpan>() ? data.value<YVN::EventTimeSpan>() : YVN::EventTimeSpan();
}

QMimeData* MakeMimeData(const QString& deviceToken, const QString& sourceToken, const YVN::EventTimeSpan& span)
{
    auto* mimeData = new QMimeData();
    mimeData->setData(YVN::MimePlaybackVideoSource, YVN::MakePlaybackSourcePayload(deviceToken, sourceToken, span));
    return mimeData;
}

void Execute(QWidget* source, QMimeData* mimeData, const QPixmap& pixmap)
{
    auto* drag = new QDrag(source);
    drag->setPixmap(pixmap);
    drag->setMimeData(mimeData);
    // The pointer holds the picture by its centre: 93, 13 for the 186 x 26 image.
    drag->setHotSpot(QPoint(pixmap.width() / 2, pixmap.height() / 2));
    drag->exec(Qt::MoveAction);
}

void HandleDragEnter(QDragEnterEvent* event)
{
    if (event->mimeData()->hasFormat(YVN::MimePlaybackVideoSource))
        event->accept();
    else
        event->ignore();
}

void HandleDragMove(QWidget* view, QDragMoveEvent* event)
{
    // Execute makes the view the QDrag's parent, and Qt reports that as event->source(). A drag is
    // therefore refused over the view it started from.
    if (event->mimeData()->hasFormat(YVN::MimePlaybackVideoSource) && event->source() != static_cast<QObject*>(view)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

} // namespace SpanDrag
