#pragma once

#include "core/records.h"
#include "core/streamingsource.h"
#include "media/mediaplayer.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class ElidingLabel;
class PTZControlsWidget;
class PTZController;
class QHBoxLayout;
class QPushButton;
class QTimer;
class QVBoxLayout;
class RadioSelectWidget;
class VideoOutputWidget;
class WaitingSpinnerWidget;

// One video cell: plays the RTSP stream of one video source (live, or a
// recording from a start time) with a button bar under the picture and a
// busy indicator over it while a stream connects. A cell never holds the
// device table: it asks for the login, the device's configured host and the
// source by token through its three request signals, which must be connected
// with Qt::DirectConnection because the cell reads the reference arguments
// right after the emit.
//
// The login goes only into addresses on the device's own hosts: the host the
// user configured, or the IP address it resolved to. A stream address on any
// other host (one a device reported) plays without the login, and the
// binding, stream change or playback start says why in the log, once.
//
// A repeating 3000 ms timer starts a pending stream while the cell is visible
// and idle, and stops a playing stream while the cell is hidden; a stream the
// timer stopped that way is pending again, so it plays again once the cell is
// shown.
//
// A stream that fails says why in one line over the picture area ("Login
// refused", "Cannot connect: Connection refused", "No picture from the
// camera"), logged as a warning when the line changes, not at every attempt;
// the busy indicator spins only while an attempt runs. A live stream (and a
// recording that never started) is tried again by the timer:
// - a stream that showed pictures before it failed starts its waits over:
//   it is tried at the next tick, and when that attempt shows no picture, at
//   the tick after (QuickRetriesAfterPictures), so a drop shorter than one
//   interval is over within two ticks, however close before a tick it came;
// - after an attempt without a picture beyond those, the wait starts at one
//   timer interval and doubles with each such failure up to MaxRetryDelayMs.
//   The wait counts whole intervals after the failure (the tick that ends
//   the interval the failure fell in does not count), so it is never shorter
//   than its length, however close before a tick the failure came.
// A refused login is not tried again until the user acts: a new binding, a
// stream change or a new playback start (each also starts the waits over).
//
// The full-screen button (or a double click) opens a copy of the cell: a
// window of its own, deleted when closed, that asks this cell's look-ups.
// The cell keeps track of its copies and closes them when it goes.
class VideoWidget : public QWidget
{
    Q_OBJECT

public:
    static constexpr int TimerIntervalMs = 3000;
    // The longest wait before a failed stream is tried again.
    static constexpr int MaxRetryDelayMs = 60000;
    // Attempts at the next tick each after a stream that showed pictures
    // failed, before the waits grow again.
    static constexpr int QuickRetriesAfterPictures = 2;
    // Length of a playback request, from its start time.
    static constexpr int PlaybackSpanSeconds = 600;
    // How long a press on the PTZ pad moves or zooms the camera, and the zoom speed.
    static constexpr int PtzMoveMs = 1000;
    static constexpr int PtzZoomSpeed = 3;

    VideoWidget(QString streamUrlArg, int gridIndexArg, QWidget* parent = nullptr);
    // A free cell at grid index 0, built like any other.
    explicit VideoWidget(QWidget* parent);
    ~VideoWidget() override;

    // Binds the cell to a source for live viewing and starts the stream of the
    // profile at substreamIndexArg (profile 0 when the source has no such
    // profile). A stream playing before is stopped first.
    void SetLiveVideoSource(QString deviceTokenArg, QString videoSourceTokenArg, int substreamIndexArg);
    // Binds the cell to a source for playback: the previous stream stops and
    // nothing plays until slot_startPlayback() gives a start time.
    void SetPlaybackVideoSource(QString deviceTokenArg, QString videoSourceTokenArg, YVN::EventTimeSpan spanArg);
    // 0 main stream, 1 sub stream: a playing cell switches at once, an idle
    // one keeps the new address pending for its timer.
    void SetSubstreamIndex(int indexArg);
    int GetSubstreamIndex() const { return substreamIndex; }
    QString GetDeviceToken() const { return deviceToken; }
    QString GetVideoSourceToken() const { return videoSource.token; }
    int GetGridIndex() const { return gridIndex; }
    void SetGridIndex(int indexArg) { gridIndex = indexArg; }
    // Copies this cell's binding (stream index, grid index, pending address,
    // tokens, login and source) into the other cell, whose PTZ button and
    // controller follow it; the other cell's player is not touched.
    void PopulateCopy(VideoWidget* other);

    // What a cell that lets go of a device still sends to it.
    enum class LetGo {
        StopMoves,   // a running PTZ move is stopped, as the clear button does
        SendNothing, // nothing more: the device's PTZ commands are dropped
    };
    // The window no longer serves the device as the cell knew it (its address
    // or login changed, or it was removed): a cell bound to it stops and is
    // free as after the clear button, without its login; each full-screen
    // copy made from this cell that shows the device does the same and
    // closes. With SendNothing the device's PTZ commands still waiting in the
    // cell's controller, or on their way, are dropped also when the cell
    // has moved on to another device.
    void LetGoOfDevice(const QString& deviceTokenArg, LetGo how);

    // The start time of the latest slot_startPlayback(); null while the cell
    // is free or bound for live viewing.
    QDateTime GetPlaybackStartTime() const { return playbackStartTime; }

    // The pending address (with credentials): set by a binding, a stream
    // change or a playback start, emptied once the stream has started.
    QString GetStreamUrl() const { return streamUrl; }
    QString GetProtocol() const { return protocol; }
    QString GetIpAddress() const { return ipAddress; }
    MediaPlayer* GetPlayer() const { return player; }
    VideoOutputWidget* GetVideoOutput() const { return videoOutput; }
    WaitingSpinnerWidget* GetSpinner() const { return spinner; }
    // Why the cell shows no picture, as its line over the picture area says
    // it; empty while nothing failed since the latest binding or picture.
    QString GetStatusText() const { return statusText; }
    ElidingLabel* GetStatusLine() const { return statusLine; }
    // The wait (ms, whole timer intervals) before the timer tries the failed
    // stream again; 0 while none waits: an attempt runs, the stream plays,
    // nothing is pending, the login was refused, or the next tick tries it.
    int GetRetryDelayMs() const { return retryDelayMs; }
    // The repeating timer whose ticks run slot_onTestTimer(); a test may stop
    // it and tick the cell itself.
    QTimer* GetTimer() const { return testTimer; }
    // The main/sub stream pop-up, made on the first call; a child of the cell.
    RadioSelectWidget* GetStreamSelector();
    QPushButton* GetClearButton() const { return buttonClear; }
    QPushButton* GetSettingsButton() const { return buttonSettings; }
    QPushButton* GetSnapshotButton() const { return buttonSnapshot; }
    QPushButton* GetFullscreenButton() const { return buttonFullscreen; }
    QPushButton* GetPtzButton() const { return buttonPtz; }
    PTZControlsWidget* GetPtzControls() const { return ptzControls; }
    PTZController* GetPtzController() const { return ptzController; }

    // The recording address of a source from a start time, without
    // credentials: "lapi" and "isapi" (any case) have one, any other protocol,
    // an empty IP address or token, or an invalid time give an empty string.
    static QString MakePlaybackUrl(QString protocolArg, QString ipArg, QString videoSourceTokenArg,
                                   QDateTime startArg);
    // Where a snapshot taken at that moment is saved: the folder of its day,
    // the time as "HHmmssAP" and ".png"; when that file exists already (a
    // second snapshot within the same second) "-1", "-2"... before ".png".
    static QString SnapshotPath(QDateTime timeArg);

signals:
    void signal_dragNDropPlayback(QString deviceTokenArg, QString videoSourceTokenArg, int gridIndexArg,
                                  YVN::EventTimeSpan spanArg);
    void signal_get_video_source(QString deviceTokenArg, QString videoSourceTokenArg,
                                 YVN::LiveStreamingSource& sourceInfoArg);
    void signal_get_login(QString deviceTokenArg, QString& usernameArg, QString& passwordArg, QString& ipArg,
                          int& portArg, QString& protocolArg);
    // The host of the device's address as the user configured it (the host
    // its LAPI and ISAPI stream addresses name); left unchanged for a device
    // not held.
    void signal_get_configured_host(QString deviceTokenArg, QString& hostArg);
    void signal_dragNDropDevice(QString tokenArg, int gridIndexArg);
    void signal_dragNDropSource(QString deviceTokenArg, QString videoSourceTokenArg, int streamIndexArg,
                                int gridIndexArg);
    void signal_item_swap(int item1_arg, int item2_arg);
    // A recording plays: its stream time, positionArg ms after the start time
    // the cell was given (GetPlaybackStartTime()), now and then.
    void signal_playback_progress(QString deviceTokenArg, QString videoSourceTokenArg, int gridIndexArg,
                                  qlonglong positionArg);

public slots:
    // Stores the recording address from that start time; the timer plays it.
    void slot_startPlayback(QDateTime timeArg);
    void slot_start();
    void slot_stop();
    void slot_pause();
    // Resumes a paused stream where it stopped.
    void slot_resume();
    // The PTZ pad's presses, forwarded to the cell's controller with
    // PtzMoveMs; zones 1-4 and 6-9 of the keypad, any other zone does nothing.
    void slot_ptzZoomIn();
    void slot_ptzZoomOut();
    void slot_ptzMove(int zoneIndexArg, int speedArg);
    void slot_ptzZoom(int zoomSpeedArg, int distanceArg, bool zoomInArg);
    void slot_imageCaptured(const QImage& image);
    void slot_stream_selected(int indexArg);
    void slot_button_clear();
    // Opens the PTZ pad above the button bar at the cell's right edge, or closes it.
    void slot_button_ptz();
    void slot_button_settings();
    void slot_button_snapshot();
    void slot_button_fullscreen();
    void slot_onTestTimer();
    void slot_started();
    void slot_stopped();
    void slot_positionChanged(qlonglong position);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void lookUpBinding(const QString& deviceTokenArg, const QString& videoSourceTokenArg);
    // The address with the login when it is on one of the device's own hosts,
    // otherwise as it is (the reason is logged).
    QString withLogin(const QString& uri) const;
    void playUrl(const QString& url);
    QString logPrefix() const;

    void onPlayerError(const QString& message, MediaPlayer::Failure failure, const QString& reason);
    // The user chose what to play: failures before count no more.
    void startRetriesOver();
    // Shows (or, empty, hides) the line over the picture area; the message
    // goes to the log with a new line.
    void setStatus(const QString& text, const QString& message = QString());
    void placeStatusLine();

    // Shows the PTZ button exactly when the bound source is PTZ-capable; a
    // hidden button closes the pad.
    void showPtzButton(bool ptzSource);

    PTZController* ptzController = nullptr;     // child of the cell
    PTZControlsWidget* ptzControls = nullptr;   // child of the cell (a window of its own)
    RadioSelectWidget* streamSelector = nullptr;
    QPushButton* buttonFullscreen = nullptr;
    QPushButton* buttonSettings = nullptr;
    QPushButton* buttonSnapshot = nullptr;
    QPushButton* buttonPtz = nullptr;
    QPushButton* buttonClear = nullptr;
    int substreamIndex = 1;
    int gridIndex = 0;
    QString ipAddress;
    // The host of the device's configured address, from the look-up.
    QString configuredHost;
    int port = 0;
    QString streamUrl;
    QDateTime playbackStartTime;
    // The address of the latest play() call, so that a stream the timer
    // stopped while the cell was hidden can be resumed.
    QString playingUrl;
    QString deviceToken;
    QString username;
    QString password;
    QString protocol;
    YVN::LiveStreamingSource videoSource;
    WaitingSpinnerWidget* spinner = nullptr;
    ElidingLabel* statusLine = nullptr; // child of the picture area
    QString statusText;
    // Attempts after failures, counted in timer ticks (see the class comment):
    // the ticks left before the next attempt, one more than the wait has
    // intervals; 0 for the next tick.
    int retryDelayMs = 0;
    int retryTicksLeft = 0;
    // The wait after the next failure without a picture, once the attempts
    // at the next ticks after pictures are used up.
    int nextRetryDelayMs = TimerIntervalMs;
    int quickRetriesLeft = 0;
    bool loginRefused = false;
    bool attemptStarted = false;  // the latest play() has shown a picture
    QTimer* testTimer = nullptr;
    QVBoxLayout* mainLayout = nullptr;
    QHBoxLayout* buttonBar = nullptr;
    // The full-screen copies opened from this cell (top-level windows,
    // deleted when closed); null once closed.
    QList<QPointer<VideoWidget>> fullScreenCopies;
    MediaPlayer* player = nullptr;
    VideoOutputWidget* videoOutput = nullptr;
};
