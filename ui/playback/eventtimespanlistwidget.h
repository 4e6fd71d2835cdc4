#pragma once

#include <QListWidget>

class QMimeData;

// The flat twin of EventTimeSpanTreeWidget, with the same item data and drag
// protocol: dragging an item sends its span for its source; every drop is
// refused.
class EventTimeSpanListWidget : public QListWidget
{
    Q_OBJECT

public:
    explicit EventTimeSpanListWidget(QWidget* parent = nullptr);

    QPixmap CreateDragItem(QIcon icon, QString text);
    static QMimeData* MimeDataForItem(const QListWidgetItem* item);

signals:
    // Declared for a list that takes drops; this one refuses them.
    void itemDroped();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
};
