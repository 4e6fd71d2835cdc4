#pragma once

#include "media/mediaplayer.h"

#include <QPointer>

#include <memory>

class StreamSession;

// The player over FFmpeg's libraries. Each play() starts one worker thread
// that opens the address, decodes and converts the pictures to the size the
// output widget needs (nothing while it is hidden). One converted picture at
// most waits for the GUI thread: while it waits, the pictures decoded after
// it are not converted (nobody would see them), so a busy GUI never makes a
// queue grow, and once it has been shown the next picture to come follows.
// The pictures of all players reach their outputs in batches.
// stop() only tells the worker to end, and the worker gives up any network
// wait within a few tens of milliseconds, so stop() never blocks; a stream
// that was stopped before it started never reports started().
//
// RTSP addresses are spoken to by the player's own client (RtspClient: TCP,
// the video inside the connection, video only), which bounds everything a
// server sends; a login in the URL, also percent-encoded, answers Basic and
// Digest challenges and only ever goes to the host of the address it came
// with. FFmpeg depacketizes and decodes. "rtsps://" addresses FFmpeg's RTSP
// layer opens itself, allowed no protocol but TLS over TCP; every other
// address is refused with error() before anything is opened, so no address
// makes the player read a file or reach a host by another protocol.
//
// Limits, from setTimeouts(): the open and the first picture must come within
// the open time-out of play() (10 s by default); a running stream that sends
// nothing for the read time-out (8 s), counted from the last data, or no
// picture that can be decoded for twice that, counted from the last picture
// (bytes that trickle in make no picture), has broken. A live stream has no
// end of its own: a connection the server closes, or an RTCP BYE, is a break
// (error(), then stopped()); only the end a stream announced (a recording of
// known length, its pictures come that far) ends it without error(). Pictures
// of more than 8192 pixels a side or 8192x4320 pixels in all are refused with
// error().
//
// The parts: each play() makes a StreamSession (media/streamsession_p.h),
// which this player shares with the worker thread it starts
// (media/streamworker_p.h); the frame pump (media/framepump_p.h) hands the
// new pictures of all players to their outputs on the GUI thread; the worker
// registry (media/workerregistry_p.h) knows every running worker, for
// activeWorkers() and for the exit.
class FFmpegPlayer : public MediaPlayer
{
    Q_OBJECT
public:
    explicit FFmpegPlayer(QObject* parent = nullptr);
    ~FFmpegPlayer() override;

    void setVideoOutput(VideoOutputWidget* output) override;
    VideoOutputWidget* videoOutput() const override;
    bool isPlaying() const override;
    bool isPaused() const override;

    // Limits for the next play(): the whole open (connection, login, stream
    // set-up and first picture) and the longest wait for data of a running
    // stream. A dead server thus ends as a failed open or a break within
    // these times.
    void setTimeouts(int openTimeoutMs, int readTimeoutMs);
    int openTimeout() const;
    int readTimeout() const;

    // Worker threads still running, those of stopped players included.
    static int activeWorkers();
    // Waits until no worker runs or the time is up; true when none runs.
    static bool waitForWorkers(int timeoutMs);

public slots:
    void play(const QString& url) override;
    void stop() override;
    void pause(bool paused = true) override;
    void capture() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class StreamWorker;
    friend class FramePump;

    // Hands a new picture (if any) to the output; true when there was one.
    bool takePicture();
    void onFinished(quint64 sessionId, bool failed, Failure failure, const QString& reason, const QString& message);
    void endSession();
    void updateOutputSize();

    std::shared_ptr<StreamSession> session;
    QPointer<VideoOutputWidget> output;
    QString maskedUrl;
    bool paused = false;
    bool startedEmitted = false;
    qint64 lastPosition = -1;
    qint64 lastPositionEmitMs = 0;
    int openTimeoutMs = 10000;
    int readTimeoutMs = 8000;
};
