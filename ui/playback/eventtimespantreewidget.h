#pragma once

#include <QTreeWidget>

class QMimeData;

// The tree of the recording list: device rows (with a PlaybackEventWidget as
// item widget) and their span rows. Column-0 data of every item: Qt::UserRole
// the device token, Qt::UserRole + 1 the video-source token, Qt::UserRole + 2
// a YVN::EventTimeSpan. Dragging an item sends that span for that source
// ("yvn:playback_video_source"); the tree refuses every drop.
class EventTimeSpanTreeWidget : public QTreeWidget
{
    Q_OBJECT

public:
    explicit EventTimeSpanTreeWidget(QWidget* parent = nullptr);

    QPixmap CreateDragItem(QIcon icon, QString text);
    // The payload of dragging the item (the caller owns it); a default span
    // when the item holds none.
    static QMimeData* MimeDataForItem(const QTreeWidgetItem* item);
    // The drag picture: a device row's picture and name, else the item's icon
    // and text.
    QPixmap DragPixmapForItem(QTreeWidgetItem* item);

signals:
    // Declared for a tree that takes drops; this one refuses them.
    void itemDroped();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
};
