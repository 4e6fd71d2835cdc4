#pragma once

#include <QWidget>

class VideoDisplayWidgetContainer;

// Page 2: recordings of a day, their timeline and a four-cell playback grid.
class PlaybackWhenPage : public QWidget
{
    Q_OBJECT

public:
    explicit PlaybackWhenPage(QWidget* parent = nullptr);

    VideoDisplayWidgetContainer* getVideoWidgetContainer() const { return videoWidgetContainer; }

private:
    VideoDisplayWidgetContainer* videoWidgetContainer = nullptr;
};
