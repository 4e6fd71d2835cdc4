#pragma once

#include "media/mediaplayer.h"

#include <QPointer>

#include <memory>

class StreamSession;

// The player over FFmpeg's libraries. Each play() starts one worker thread
// that opens the address (RTSP over TCP, video only; a login in the URL, also
// percent-encoded, answers Basic and Digest challenges), decodes and converts
// the pictures to the size the output widget needs (nothing while it is
// hidden). The newest picture replaces any the GUI thread has not shown yet,
// so a busy GUI never makes a queue grow; the pictures of all players reach
// their outputs in batches. stop() only tells the worker to end, and the
// worker aborts any network wait at once, so stop() never blocks; a stream
// that was stopped before it started never reports started(). Defaults: 10 s
// to open, 8 s without data ends a running stream.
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

    // Limits for the next play(): the whole open (connection, login and stream
    // set-up) and the longest wait for data of a running stream. A dead server
    // thus ends as a failed open or a stop within these times.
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
    void onFinished(quint64 sessionId, bool failed, const QString& message);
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
