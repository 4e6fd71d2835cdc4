#pragma once

#include "media/abortflag.h"
#include "media/monotonicclock.h"
#include "media/videooutputwidget.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <atomic>
#include <mutex>

extern "C" {
#include <libavutil/frame.h>
}

class FFmpegPlayer;

// A picture buffer for the converter: rows aligned for SIMD stores, released
// with free() when the last QImage sharing it goes. Not from av_malloc(): a
// capture at the stream's size may be larger than FFmpeg's allocation bound.
QImage makeImage(const QSize& size);

// What one play() shares between the player on the GUI thread and its worker.
//
// Threads: the player fills in id, the addresses, the limits and playedMs in
// play(), before the worker's thread starts, and nobody writes them later.
// The atomics and the abort flag are read and written from any thread; the
// mutex guards the rest. The worker's pictures go one way, the buffers come
// back the other: the worker converts into `ready` (or `readyPlanes`) and
// sets newPicture, the player takes them on the GUI thread when the frame
// pump tells it to, and hands the buffers the output gave back to `spare`
// (`sparePlanes`), which the worker converts into next.
//
// Ownership: shared (std::shared_ptr) by the player, until stop(), a new
// play(), the end it was told of or its own end, and by the worker's thread,
// until it returns; the last one frees it, with the newest picture. `owner`
// is not owned: the player clears it under the mutex when it lets go (and
// the exit routine when the application goes), and the worker only posts to
// an owner it read under the mutex, with the owner as the call's context, so
// nothing reaches a player that is gone.
class StreamSession
{
public:
    ~StreamSession()
    {
        if (latest) // a session without pictures never needed the video libraries
            av_frame_free(&latest);
    }

    quint64 id = 0;
    QByteArray url;      // with the login: never logged
    QString maskedUrl;
    int openTimeoutMs = 0;
    int readTimeoutMs = 0;
    qint64 playedMs = 0; // when play() was called (monotonic)

    AbortFlag abort; // set once, from any thread; ends the worker's waits at once
    std::atomic<bool> paused{false};
    // The worker's two limits, both monotonic ms (0: none). deadlineMs: the
    // open's end until the first picture, then the latest time for the next
    // picture. idleDeadlineMs: the latest time for data from a non-RTSP input
    // (RTSP sessions count their idle time themselves).
    std::atomic<qint64> deadlineMs{0};
    std::atomic<qint64> idleDeadlineMs{0};
    std::atomic<bool> deadlinePassed{false};
    std::atomic<bool> idlePassed{false};

    std::mutex mutex;          // guards the members below
    FFmpegPlayer* owner = nullptr;
    QSize outputSize;          // device pixels the pictures are converted to; empty: none
    QImage ready;              // converted, not yet taken by the GUI thread
    VideoPlanes readyPlanes;   // or scaled only, converted when painted
    bool hasReady = false;
    bool readyInPlanes = false;
    QImage spare;              // returned by the GUI thread for reuse
    VideoPlanes sparePlanes;
    QSize sourceSize;
    AVFrame* latest = nullptr; // the newest decoded picture, for capture()
    qint64 positionMs = -1;
    bool newPicture = false;   // decoded since the GUI thread last looked
    // Between the stream's last two pictures by their timestamps, in ms
    // (0: not known); read by the frame pump without the lock.
    std::atomic<int> pictureIntervalMs{0};
};
