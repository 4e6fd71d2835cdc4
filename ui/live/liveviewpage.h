#pragma once

#include <QWidget>

class VideoDisplayWidgetContainer;

// Page 1: live video in a grid of 25 cells.
class LiveViewPage : public QWidget
{
    Q_OBJECT

public:
    explicit LiveViewPage(QWidget* parent = nullptr);

    VideoDisplayWidgetContainer* getLiveViewContainer() const { return liveViewContainer; }

private:
    VideoDisplayWidgetContainer* liveViewContainer = nullptr;
};
