#pragma once

#include "core/records.h"

#include <QDate>
#include <QDateTime>
#include <QLabel>
#include <QList>
#include <QString>
#include <QVector>
#include <QWidget>

class LayoutSelectionButton;
class PlaybackEventContainerWidget;
class PlaybackEventWidget;
class PlaybackHistogramContainer;
class QDockWidget;
class QHBoxLayout;
class QMainWindow;
class QTimer;
class QVBoxLayout;
class VideoDisplayWidgetContainer;

// Page 2 of the main window: the header ("Playback / When", "1x1", "2x2"),
// an inner main window with the four-cell playback grid and the "Playback
// History" dock holding the recording list, and the day timeline below. The
// page routes between them: results go to the list (and to the bar of any
// cell that shows their source), drops bind a cell's bar, and the timeline's
// play, pause and seek drive the cells.
//
// The page never reaches the main window: the owner connects the recording
// list's signals (getEventContainer()), signal_generate_playback_url and the
// grid's cells. Ownership: spans handed to AddEventList belong to the
// recording list from then on; all widgets belong to the page.
class PlaybackWhenPage : public QWidget
{
    Q_OBJECT

public:
    // Restart of forward play after a seek while Play is pressed.
    static constexpr int SeekRestartMs = 200;

    explicit PlaybackWhenPage(QWidget* parent = nullptr);
    ~PlaybackWhenPage() override;

    VideoDisplayWidgetContainer* getVideoWidgetContainer() const { return videoWidgetContainer; }
    PlaybackEventContainerWidget* getEventContainer() const { return eventContainer; }
    PlaybackHistogramContainer* getHistogramContainer() const { return histogramContainer; }
    QDockWidget* getEventDock() const { return eventDock; }
    LayoutSelectionButton* getLayoutButton1x1() const { return layoutButton1x1; }
    LayoutSelectionButton* getLayoutButton2x2() const { return layoutButton2x2; }
    QDateTime GetPlaybackTime() const;

    // One search result of one source; the page takes the spans over. The
    // bar of every cell that shows the source is brought up to date.
    void AddEventList(QString deviceToken, QString sourceToken, int gridIndex, QList<YVN::EventTimeSpan*> list,
                      QString username, QString password, QString& ip, int& port, QString& protocol);
    // The search of a source failed: its row in the recording list says so.
    void SetSearchFailed(QString deviceToken, QString sourceToken, QString errorText, QString username,
                         QString password, QString& ip, int& port, QString& protocol);
    // Nothing adds to the page's own registry: the recording list holds the rows.
    PlaybackEventWidget* GetPlaybackEventWidget(QString deviceToken, QString sourceToken);
    void AssignVideoToNextAvailableWidget(QString deviceToken, QString videoToken, QString description);

signals:
    void signal_startPlayback(QDateTime timeArg);
    // Answered within the emit by the owner (direct connection).
    void signal_generate_playback_url(QString deviceTokenArg, QString videoSourceTokenArg, QDateTime timeArg,
                                      QString& resultURLArg);
    void signal_seek_to_time(qlonglong positionArg);
    void signal_standard_layout_selected(int visibleCellCountArg);
    void signal_assign_video_to_widget(QString deviceTokenArg, QString videoTokenArg, QString descriptionArg);
    bool signal_getDeviceLogin(QString tokenArg, QString& usernameArg, QString& passwordArg);
    void signal_getDeviceInfo(QString tokenArg, QString& ddnsUrlArg, QString& ipArg, int& portArg,
                              QString& protocolArg);
    void signal_getDeviceHardwareInfo(QString tokenArg, QString& MACArg, QString& nameArg, QString& serialArg,
                                      QString& deviceIdArg, QString& modelArg, QString& versionArg,
                                      QString& manufacturerArg, int& typeArg);

public slots:
    // Every bound cell plays from the play position: a paused cell resumes,
    // another one starts at once when visible (its timer starts a hidden one
    // when it shows).
    void slot_playforward_all();
    // No reverse play exists on these devices' addresses; the timeline's
    // reverse button pauses instead.
    void slot_playreverse_all();
    // Pauses every cell; the play position becomes the last played position.
    void slot_pause_all();
    // Stops every cell and moves the play position to the day start plus
    // positionArg seconds; with Play pressed, forward play restarts once,
    // SeekRestartMs after the latest seek.
    void slot_seek_to_time(qlonglong positionArg);
    void slot_layout_clicked();
    void slot_event_dock_topLevelChanged(bool topLevel);
    // A cell's stream time (ms from the start it was given) moves its bar's
    // marker.
    void slot_progress_updated(QString deviceTokenArg, QString sourceTokenArg, int gridIndexArg,
                               qlonglong positionArg);
    void slot_printStats();
    // A span dropped on the cell of gridIndexArg: that bar shows the spans of
    // the source's row.
    void slot_event_dropped_in_grid(QString deviceTokenArg, QString videoSourceTokenArg, int gridIndexArg,
                                    YVN::EventTimeSpan spanArg);
    // A new day: the timeline shows it, the bars are released and Play is
    // released.
    void slot_onDateSelected(QDate dateArg);
    // The device was removed (its rows leave the recording list, its cells
    // are freed): the bars bound to it are released, and once no cell is
    // left that plays a recording, Play is released as well, as after a new
    // day is picked. The play position stays.
    void slot_device_removed(QString deviceTokenArg);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    PlaybackHistogramContainer* histogramContainer = nullptr;
    QDockWidget* eventDock = nullptr;
    PlaybackEventContainerWidget* eventContainer = nullptr;
    QMainWindow* innerWindow = nullptr;
    QVector<PlaybackEventWidget*> eventWidgets;
    VideoDisplayWidgetContainer* videoWidgetContainer = nullptr;
    LayoutSelectionButton* layoutButton1x1 = nullptr;
    LayoutSelectionButton* layoutButton2x2 = nullptr;
    QLabel titleLabel;
    LayoutSelectionButton* playbackIconButton = nullptr;
    QHBoxLayout* headerLayout = nullptr;
    QVBoxLayout* pageLayout = nullptr;
    QTimer* seekRestart = nullptr;
};
