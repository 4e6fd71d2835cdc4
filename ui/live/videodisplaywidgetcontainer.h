#pragma once

#include <QWidget>

// The grid of video cells.
class VideoDisplayWidgetContainer : public QWidget
{
    Q_OBJECT

public:
    explicit VideoDisplayWidgetContainer(int cellCount, QWidget* parent = nullptr);

    int getActiveItemCount() const { return activeItems; }

public slots:
    void slot_setLayout2();

private:
    int cells = 0;
    int activeItems = 0;
};
