#pragma once

#include "core/records.h"
#include "ui/playback/timeposition.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QRect>
#include <QString>
#include <QVector>
#include <QWidget>

class HistogramBar;
class QHBoxLayout;
class QPushButton;
class QRubberBand;
class QVBoxLayout;
class TextRubberBand;

// The day timeline of the playback page: a view window of the picked day (the
// whole day, or 12 h, 4 h, 2 h or 1 h after zooming in) with labelled
// columns over four bars, one per playback grid index; play/pause and reverse
// on the left, zoom in, zoom and zoom out on the right. Hovering over the
// bars shows a line, a dot and the time under the pointer; a left click asks
// to seek there (signal_seek_to_time); the page drives the cells and calls
// back SetCurrentTime.
//
// Times: the play position is where forward play starts. It changes only by
// SetDate (the day start), SetCurrentTime (seek, pause) and never by a
// window change: zooming keeps it, and every window change or resize puts
// each bar's marker where its time now falls. Zooming centres on the play
// position's time of day (noon right after SetDate). The last played
// position is the newest time a cell reported (UpdatePlaybackPosition) or
// the time SetCurrentTime set.
//
// Everything runs on the GUI thread. The bars are children of this widget.
class PlaybackHistogramContainer : public QWidget
{
    Q_OBJECT

public:
    static constexpr int BarCount = 4;
    static constexpr int BarHeight = 8;

    explicit PlaybackHistogramContainer(QWidget* parent = nullptr);
    ~PlaybackHistogramContainer() override;

    // The day: 00:00:00.000 to 23:59:59.000 local time, all of it shown, the
    // play position at the day start.
    void SetDate(QDate dateArg);
    // The view window of the timeline and of every bar.
    void SetTimeSpan(QDateTime startArg, QDateTime endArg);
    // The play position (and the last played position): every bar's marker
    // moves there.
    void SetCurrentTime(QDateTime timeArg);
    QDateTime GetStartTime() const { return dayStartTime; }
    QDateTime GetPlayPosition() const { return playPosition; }
    QDateTime GetLastPlayedPosition() const { return lastPlayedPosition; }
    bool isPlayButtonPressed() const;
    // Checks or releases the play button without emitting anything.
    void SetPlayButtonPressed(bool pressed);
    // A cell's progress: msecs after the play position.
    void UpdatePlaybackPosition(int gridIndex, qlonglong msecs);
    // The time at x pixels from the bars' left edge, to the nearest second;
    // left unchanged while no window is set.
    void TimeFromPosition(int x, QDateTime& timeArg);
    void CalculateTimePositions();

    // The bar of a grid index (0 to 3), or null with a log line.
    HistogramBar* GetSource(int index);
    HistogramBar* GetSource(QString deviceToken, QString sourceToken);
    int GetChannelCount() const;
    // Binds the first unbound bar; null when every bar is bound.
    HistogramBar* AttachSource(QString deviceToken, QString sourceToken, int gridIndex);
    void DetachSource(int index);
    // The bar of gridIndex shows exactly these spans and is bound to that
    // source. The spans are read during the call; no pointer is kept.
    void AddEventList(QString deviceToken, QString sourceToken, int gridIndex, QList<YVN::EventTimeSpan*> list);
    void AddEvent(QString deviceToken, QString sourceToken, YVN::EventTimeSpan* span);
    void AddEvent(QString deviceToken, QString sourceToken, int type, QString fileName, QDateTime start,
                  QDateTime end);

    // State, for the page and for tests.
    QDateTime GetViewStartTime() const { return viewStartTime; }
    QDateTime GetViewEndTime() const { return viewEndTime; }
    qint64 GetPlayPositionSeconds() const { return playPositionSeconds; }
    double GetPixelsPerSecond() const { return pixelsPerSecond; }
    QRect GetHistogramRect() const { return histogramRect; }
    const QVector<TimePosition>& GetTimePositions() const { return timePositions; }
    bool IsHoverActive() const { return hoverActive; }
    QString GetHoverText() const { return hoverText; }
    TextRubberBand* GetTimeTextBand() const { return timeTextBand; }
    QRubberBand* GetTimeLineBand() const { return timeLineBand; }
    QPushButton* GetPlayForwardButton() const { return btn_play_forward; }
    QPushButton* GetPlayReverseButton() const { return btn_play_reverse; }
    QPushButton* GetZoomInButton() const { return btn_zoom_in; }
    QPushButton* GetZoomOutButton() const { return btn_zoom_out; }
    // Where the hover dot is painted.
    QRect HoverDotRect() const;

signals:
    void signal_playforward_all();
    void signal_pause_all();
    // Declared for a reverse play that these devices' addresses do not offer.
    void signal_playreverse_all();
    // A left click over the bars: the clicked time as seconds from the day
    // start, within the picked day.
    void signal_seek_to_time(qlonglong positionArg);

public slots:
    void slot_zoom_in();
    void slot_zoom_out();
    void on_btn_play_forward_clicked();
    void on_btn_play_reverse_clicked();
    void slot_histogram_resized(HistogramBar* pBarArg);
    void slot_update_mseconds_from_start(int gridIndexArg, qlonglong offsetArg);
    void on_btn_lockunlock_clicked();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void hover(const QPointF& position);
    void hideHover();
    // Places the line and the read-out for the current hover position.
    void placeHoverBands();
    // The time at dx pixels from the bars' left edge; null while no window.
    QDateTime timeAtOffset(int dx) const;
    void setWindow(const QDateTime& start, const QDateTime& end, const char* signature);

    QVBoxLayout* mainLayout = nullptr;
    QHBoxLayout* controlsLayout = nullptr;
    QVBoxLayout* histogramLayout = nullptr;
    QPushButton* btn_play_forward = nullptr;
    QPushButton* btn_play_reverse = nullptr;
    QPushButton* btn_zoom_in = nullptr;
    QPushButton* btn_zoom_out = nullptr;
    QPushButton* btn_zoom = nullptr;
    QRect histogramRect;
    TextRubberBand* timeTextBand = nullptr;
    QRubberBand* timeLineBand = nullptr;
    bool hoverActive = false;
    double hoverX = 0.0;
    double hoverY = 0.0;
    QString hoverText;
    QVector<TimePosition> timePositions;
    double pixelsPerSecond = 0.0;
    qint64 spanSeconds = 0;
    QDateTime dayStartTime;
    QDateTime dayEndTime;
    QDateTime playPosition;
    QDateTime lastPlayedPosition;
    QDateTime viewStartTime;
    QDateTime viewEndTime;
    qint64 playPositionSeconds = 0;
};
