#pragma once

#include <QWidget>

#include "core/records.h"

class VideoDisplayWidgetContainer;

// Page 2: recordings of a day, their timeline and a four-cell playback grid.
class PlaybackWhenPage : public QWidget
{
    Q_OBJECT

public:
    explicit PlaybackWhenPage(QWidget* parent = nullptr);

    VideoDisplayWidgetContainer* getVideoWidgetContainer() const { return videoWidgetContainer; }

public slots:
    // A recorded span dropped on a cell of the playback grid: the spans of its
    // source's event row go to the timeline of that cell.
    void slot_event_dropped_in_grid(QString deviceToken, QString sourceToken, int gridIndex, YVN::EventTimeSpan span);

private:
    VideoDisplayWidgetContainer* videoWidgetContainer = nullptr;
};
