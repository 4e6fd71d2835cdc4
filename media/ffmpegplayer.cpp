/*
 * Plays an RTSP address by running a StreamSession on a detached worker thread. The player keeps
 * its own shared pointer to the session, and the worker registry counts every session whose thread
 * may still run. The session's mutex guards what the two threads share: the ready picture or
 * planes, the spare buffers, the sizes, the position and the owner pointer. takePicture moves a
 * finished picture out, while onFinished arrives queued with a session id. endSession cuts the
 * link in this order: owner cleared, abort set, reference dropped.
 */
#include "media/ffmpegplayer.h"

#include "media/framepump_p.h"
#include "media/medialog.h"
#include "media/pictureconverter.h"
#include "media/streamsession_p.h"
#include "media/streamworker_p.h"
#include "media/videooutputwidget.h"
#include "media/workerregistry_p.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>

#include <atomic>
#include <chrono>
#include <mutex>
#include <system_error>
#include <thread>

extern "C" {
#include <libavutil/frame.h>
}

namespace {

// The addresses a player plays: "rtsp://" through the player's own client,
// "rtsps://" through FFmpeg's RTSP layer. Everything else (files, other
// hosts by other protocols, FFmpeg's pseudo-protocols) is refused.
enum class Scheme { None, Rtsp, Rtsps };

Scheme schemeOf(const QString& url)
{
    if (url.startsWith(QLatin1String("rtsp://"), Qt::CaseInsensitive))
        return Scheme::Rtsp;
    if (url.startsWith(QLatin1String("rtsps://"), Qt::CaseInsensitive))
        return Scheme::Rtsps;
    return Scheme::None;
}

// Ids are shared by all players and start at 1. Because a queued report carries its id, a late
// report from an ended session no longer matches the current one and is dropped.
std::atomic<quint64> nextSessionId{1};

} // namespace

FFmpegPlayer::FFmpegPlayer(QObject* parent)
    : MediaPlayer(parent)
{
    // The post routine is registered once per process, however many players are built.
    static std::once_flag once;
    std::call_once(once, [] { qAddPostRoutine(abortAllWorkers); });
}

FFmpegPlayer::~FFmpegPlayer()
{
    // Ends a live session without emitting stopped.
    if (session) {
        qCDebug(lcMedia) << Q_FUNC_INFO << maskedUrl;
        endSession();
    }
    if (output)
        output->removeEventFilter(this);
}

void FFmpegPlayer::setVideoOutput(VideoOutputWidget* outputArg)
{
    if (output == outputArg)
        return;
    if (output) {
        output->removeEventFilter(this);
        output->clearFrame();
    }
    output = outputArg;
    if (output)
        output->installEventFilter(this);
    updateOutputSize();
}

VideoOutputWidget* FFmpegPlayer::videoOutput() const
{
    return output;
}

bool FFmpegPlayer::isPlaying() const
{
    return session != nullptr;
}

bool FFmpegPlayer::isPaused() const
{
    return session && paused;
}

void FFmpegPlayer::setTimeouts(int openTimeoutMsArg, int readTimeoutMsArg)
{
    // Values below 1 become 1. They are copied into each session in play, so a change takes effect
    // at the next play.
    openTimeoutMs = qMax(1, openTimeoutMsArg);
    readTimeoutMs = qMax(1, readTimeoutMsArg);
}

int FFmpegPlayer::openTimeout() const
{
    return openTimeoutMs;
}

int FFmpegPlayer::readTimeout() const
{
    return readTimeoutMs;
}

int FFmpegPlayer::activeWorkers()
{
    WorkerRegistry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return int(r.sessions.size());
}

bool FFmpegPlayer::waitForWorkers(int timeoutMs)
{
    WorkerRegistry& r = registry();
    std::unique_lock<std::mutex> lock(r.mutex);
    // The predicate form waits until the registry is empty despite spurious wakeups; it returns
    // false when the timeout passes first.
    return r.idle.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&r] { return r.sessions.empty(); });
}

void FFmpegPlayer::play(const QString& url)
{
    // The previous session ends first, so its stopped signal comes before anything of the new one.
    if (session)
        stop();
    if (url.isEmpty()) {
        qCWarning(lcMedia) << Q_FUNC_INFO << ", ERROR: empty address";
        return;
    }
    maskedUrl = YVN::MaskUrlCredentials(url);
    qCDebug(lcMedia) << Q_FUNC_INFO << maskedUrl;
    const Scheme scheme = schemeOf(url);

    auto next = std::make_shared<StreamSession>();
    next->id = nextSessionId++;
    next->url = url.toUtf8();
    // FFmpeg takes only a lower-case "rtsps" for TLS.
    if (scheme == Scheme::Rtsps)
        next->url.replace(0, 5, "rtsps");
    next->maskedUrl = maskedUrl;
    next->openTimeoutMs = openTimeoutMs;
    next->readTimeoutMs = readTimeoutMs;
    next->playedMs = monotonicMs();
    next->owner = this;
    session = next;
    FramePump::instance()->add(this);
    startedEmitted = false;
    paused = false;
    lastPosition = -1;
    updateOutputSize();

    const quint64 id = next->id;
    // The refusal is queued, so the error arrives after play returns, through the same id check as
    // a worker's failure.
    if (scheme == Scheme::None) {
        // Refused before anything is opened; reported like any failed open.
        const QString message = QStringLiteral("cannot open %1: only rtsp:// and rtsps:// addresses are played")
                                    .arg(maskedUrl);
        const QString reason = QStringLiteral("not an RTSP address");
        QMetaObject::invokeMethod(
            this, [this, id, reason, message] { onFinished(id, true, Failure::Other, reason, message); },
            Qt::QueuedConnection);
        return;
    }

    WorkerRegistry& r = registry();
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        // The session is registered before its thread starts, so waitForWorkers cannot see an
        // empty registry while that thread is being created.
        r.sessions.insert(next.get());
    }
    try {
        // The thread holds its own shared pointer, so the session outlives the player's reset of
        // its pointer.
        std::thread(runWorker, next).detach();
    } catch (const std::system_error& e) {
        {
            std::lock_guard<std::mutex> lock(r.mutex);
            r.sessions.erase(next.get());
            r.idle.notify_all();
        }
        const QString message = QStringLiteral("cannot start a thread for %1: %2")
                                    .arg(maskedUrl, QString::fromLocal8Bit(e.what()));
        const QString reason = QStringLiteral("out of threads");
        QMetaObject::invokeMethod(
            this, [this, id, reason, message] { onFinished(id, true, Failure::Other, reason, message); },
            Qt::QueuedConnection);
    }
}

void FFmpegPlayer::stop()
{
    if (!session)
        return;
    qCDebug(lcMedia) << Q_FUNC_INFO << maskedUrl;
    const bool wasStarted = startedEmitted;
    endSession();
    // stopped pairs only with an emitted started; a stream that never delivered a picture ends
    // without it.
    if (wasStarted)
        emit stopped();
}

void FFmpegPlayer::pause(bool pausedArg)
{
    if (!session || paused == pausedArg)
        return;
    qCDebug(lcMedia) << Q_FUNC_INFO << pausedArg << maskedUrl;
    paused = pausedArg;
    // The flag is mirrored into the session for the worker. takePicture also skips presenting
    // while paused.
    session->paused = pausedArg;
}

void FFmpegPlayer::capture()
{
    if (!session)
        return;
    AVFrame* picture = nullptr;
    {
        // The frame is cloned under the lock so the worker can replace latest meanwhile;
        // conversion then runs outside the lock. buf[0] holds the frame's data, and a frame
        // without it is not captured.
        std::lock_guard<std::mutex> lock(session->mutex);
        if (session->latest && session->latest->buf[0])
            picture = av_frame_clone(session->latest);
    }
    if (!picture)
        return;
    QImage image = makeImage(QSize(picture->width, picture->height));
    PictureConverter converter;
    const bool converted = !image.isNull() && converter.convert(picture, image);
    av_frame_free(&picture);
    if (!converted) {
        qCWarning(lcMedia) << Q_FUNC_INFO << ", ERROR: cannot convert the picture of" << maskedUrl;
        return;
    }
    // Queued, so imageCaptured is emitted after capture has returned.
    QMetaObject::invokeMethod(this, [this, image] { emit imageCaptured(image); }, Qt::QueuedConnection);
}

bool FFmpegPlayer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == output) {
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            updateOutputSize();
            break;
        default:
            break;
        }
    }
    // Resize, show and hide recompute the wanted frame size. The event itself is never consumed.
    return MediaPlayer::eventFilter(watched, event);
}

void FFmpegPlayer::updateOutputSize()
{
    if (!session)
        return;
    std::lock_guard<std::mutex> lock(session->mutex);
    // Without an output the size is an invalid QSize.
    session->outputSize = output ? output->preferredFrameSize(session->sourceSize) : QSize();
}

bool FFmpegPlayer::takePicture()
{
    if (!session)
        return false;
    const quint64 sessionId = session->id;
    QImage picture;
    VideoPlanes planes;
    QSize source;
    qint64 position = -1;
    bool havePicture = false;
    bool inPlanes = false;
    {
        std::lock_guard<std::mutex> lock(session->mutex);
        // Returns false only when the worker has produced nothing new. newPicture can be set with
        // no ready picture, and the call then still counts as a picture: it returns true and may
        // emit started.
        if (!session->newPicture)
            return false;
        session->newPicture = false;
        havePicture = session->hasReady;
        inPlanes = session->readyInPlanes;
        if (havePicture) {
            if (inPlanes)
                std::swap(planes, session->readyPlanes);
            else
                picture.swap(session->ready);
            session->hasReady = false;
        }
        source = session->sourceSize;
        position = session->positionMs;
    }
    // The output hands back the previous picture.
    if (havePicture && output && !paused) {
        if (inPlanes)
            output->presentPlanes(planes, source);
        else
            output->presentFrame(picture, source);
    }
    // Buffers are handed back only into empty spare slots; a buffer that finds its slot taken is
    // freed when it goes out of scope.
    if (!picture.isNull() || !planes.data.empty()) {
        std::lock_guard<std::mutex> lock(session->mutex);
        if (session->spare.isNull())
            session->spare.swap(picture);
        if (session->sparePlanes.data.empty())
            std::swap(session->sparePlanes, planes);
    }
    updateOutputSize();

    if (!startedEmitted) {
        startedEmitted = true;
        qCDebug(lcMedia) << Q_FUNC_INFO << "started" << maskedUrl;
        emit started();
    }
    const qint64 now = monotonicMs();
    // The id is checked again because a slot of started may have stopped or replaced the session.
    // Positions are throttled: the first is emitted at once, later ones at least 250 ms apart, so
    // with emits due at 0, 100, 200 and 300 ms only 0 and 300 are sent.
    if (session && session->id == sessionId && position >= 0 && position != lastPosition
        && (lastPosition < 0 || now - lastPositionEmitMs >= 250)) {
        lastPosition = position;
        lastPositionEmitMs = now;
        emit positionChanged(position);
    }
    return true;
}

void FFmpegPlayer::onFinished(quint64 sessionId, bool failed, Failure failure, const QString& reason,
                              const QString& message)
{
    // A report of an earlier session, or one after stop, is ignored.
    if (!session || session->id != sessionId)
        return;
    const bool wasStarted = startedEmitted;
    // The session ends before any signal, so slots already see isPlaying false and may call play
    // again.
    endSession();
    // Server text may be part of the message; no address in it keeps a login.
    const QString masked = YVN::MaskUrlCredentials(message);
    // Whoever plays reports the failure (a cell once per change, not once
    // per attempt); here it is only a diagnostic line.
    qCDebug(lcMedia) << Q_FUNC_INFO << (failed ? ", ERROR:" : "") << masked;
    if (failed)
        emit error(masked, failure, YVN::MaskUrlCredentials(reason));
    if (wasStarted)
        emit stopped();
}

void FFmpegPlayer::endSession()
{
    {
        // Precondition: session is non-null. The owner is cleared under the mutex so the worker
        // never reaches this player again; setting abort then wakes the worker's waits.
        std::lock_guard<std::mutex> lock(session->mutex);
        session->owner = nullptr;
    }
    session->abort.set();
    session.reset();
    // existing() is used so that ending a session never creates the pump.
    if (FramePump* pump = FramePump::existing())
        pump->remove(this);
    startedEmitted = false;
    paused = false;
    if (output)
        output->clearFrame();
}
