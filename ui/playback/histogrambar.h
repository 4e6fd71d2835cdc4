#pragma once

#include "core/records.h"
#include "ui/playback/spankey.h"
#include "ui/playback/timeposition.h"

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QList>
#include <QString>
#include <QVector>
#include <QWidget>

// One bar of the playback timeline: the recorded spans of the source that one
// playback cell shows, drawn along the timeline's view window, and a 2 px
// marker at the bar's current time. The timeline owns four bars, one per
// grid index, and passes presses over a bar on to itself (the bar has no
// mouse handling of its own).
//
// The bar keeps its own copies of the spans (values). Positions use the
// shared axis (TimeAxis): the bar's whole width is the window, the same width
// the timeline measures for its columns, hover and clicks.
//
// In lock mode (on from construction) spans fill the bar's height and no
// axis ticks are drawn; the timeline keeps every bar at 8 px in that mode.
class HistogramBar : public QWidget
{
    Q_OBJECT

public:
    explicit HistogramBar(QWidget* parent = nullptr);

    // The view window. The current time stays where it is and the marker is
    // placed for the new window (a new bar starts at the window start).
    void SetTimeSpan(QDateTime startArg, QDateTime endArg);
    // Recomputes the columns, the span rectangles and the marker for the
    // current window and size, then repaints.
    void CalculateTimePositions();
    void ClearEvents();
    // Adds a span unless one of the same type, start and end is present (the
    // file name plays no part).
    void AddEvent(int type, QString fileName, QDateTime startArg, QDateTime endArg);
    // Moves the marker; only the marker's old and new strips are repainted.
    void SetCurrentTime(QDateTime timeArg);
    void PositionFromTime(QDateTime timeArg, double& x);
    void UpdatePositionOffset(qlonglong msecs);
    // Leaves timeArg unchanged while no window is set.
    void TimeFromPosition(int x, QDateTime& timeArg);
    void SetAssociatedTokens(QString deviceTokenArg, QString videoSourceTokenArg, int gridIndexArg);

    int getGridIndex() const { return gridIndex; }
    QString GetDeviceToken() const { return deviceToken; }
    QString GetVideoSourceToken() const { return videoSourceToken; }

    // What the bar shows, for the timeline and for tests.
    const QList<YVN::EventTimeSpan>& GetEvents() const { return events; }
    const QVector<TimePosition>& GetTimePositions() const { return timePositions; }
    QDateTime GetCurrentTime() const { return currentTime; }
    double GetCurrentTimeX() const { return currentTimeX; }
    double GetPixelsPerSecond() const { return pixelsPerSecond; }
    bool IsLockMode() const { return lockMode; }
    // The strip the marker covers.
    QRect MarkerRect() const;

signals:
    void signal_resized(HistogramBar* pBarArg);
    // Declared for a bar that reports clicks itself; the timeline takes them.
    void signal_time_selected(QDateTime timeArg);

public slots:
    void slot_searchResult(int fileTypeArg, QString fileNameArg, QDateTime startTimeArg, QDateTime endTimeArg);
    void slot_searchCompleted();
    void slot_lockmode_locked();
    void slot_lockmode_unlocked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Where a span's block goes, from its start and end as instants.
    void placeSpan(YVN::EventTimeSpan& span, qint64 startMs, qint64 endMs) const;
    double xFromTime(const QDateTime& time) const;
    double xFromMs(qint64 msecsSinceEpoch) const;

    int gridIndex = -1;
    QString deviceToken;
    QString videoSourceToken;
    double currentTimeX = 0.0;
    QColor colorDefault;
    QColor colorMotion;
    QColor colorAlarm;
    QColor colorType7;
    QColor colorCurrentTime;
    bool lockMode = true;
    QVector<TimePosition> timePositions;
    double pixelsPerSecond = 0.0;
    qint64 spanSeconds = 0;
    QDateTime startTime;
    QDateTime endTime;
    QDateTime currentTime;
    QList<YVN::EventTimeSpan> events;
    // The instants of events' starts and ends, found once per span: a local
    // time becomes an instant only through the C library's zone look-up.
    QVector<QPair<qint64, qint64>> eventInstants;
    qint64 startMs = 0;
    qint64 currentMs = 0;
    QSet<SpanKey> eventKeys; // the keys of events, for the duplicate test
};
