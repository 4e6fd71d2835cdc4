#pragma once

#include "core/records.h"

#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QVariant>

class QAbstractItemView;
class QDragEnterEvent;
class QDragMoveEvent;
class QMimeData;
class QWidget;

// The drag protocol of the span views (the recording list's tree and its flat
// twin): dragging an item sends "yvn:playback_video_source" with the item's
// device token, video-source token and span; the views themselves refuse
// every drop.
namespace SpanDrag {

// The settings both views share: 24 px icons, one item selected at a time,
// items dragged with Qt::MoveAction, drops offered (and then refused).
void SetUpView(QAbstractItemView* view);

// 186 x 26 pixels, transparent: the icon at 24 x 24 on the left, the text
// after it, cut at the right edge.
QPixmap CreateDragPixmap(const QIcon& icon, const QString& text);

// The span an item holds under Qt::UserRole + 2; a default span when none.
YVN::EventTimeSpan SpanFromData(const QVariant& data);

// A new payload for the drag (the caller owns it until QDrag takes it).
QMimeData* MakeMimeData(const QString& deviceToken, const QString& sourceToken, const YVN::EventTimeSpan& span);

// Runs the drag from the view with Qt::MoveAction; the result is not needed.
void Execute(QWidget* source, QMimeData* mimeData, const QPixmap& pixmap);

// What the views do with a drag over them: entering is accepted for the
// playback format (so the cursor can show it), moving only when the drag
// came from another view.
void HandleDragEnter(QDragEnterEvent* event);
void HandleDragMove(QWidget* view, QDragMoveEvent* event);

} // namespace SpanDrag
