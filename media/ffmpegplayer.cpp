#include "media/ffmpegplayer.h"

#include "media/medialog.h"
#include "media/videooutputwidget.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QTimer>
#include <QVector>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include <pthread.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libavutil/time.h>
#include <libswscale/swscale.h>
}

namespace {

// Pictures larger than this get a multi-threaded decoder.
constexpr int kSingleThreadPixels = 1920 * 1088;
// Longest wait for the optional RTSP TEARDOWN of a stream that ended by itself.
constexpr int kCloseTimeoutMs = 1000;

qint64 monotonicMs()
{
    return av_gettime_relative() / 1000;
}

QString errorText(int code)
{
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(code, buffer, sizeof(buffer));
    return QString::fromUtf8(buffer);
}

// A picture buffer for swscale: rows aligned for its SIMD code, released by
// av_free when the last QImage sharing it goes.
QImage makeImage(const QSize& size)
{
    const int stride = FFALIGN(size.width() * 4, 64);
    auto* data = static_cast<uchar*>(av_malloc(size_t(stride) * size_t(size.height()) + 64));
    if (!data)
        return QImage();
    return QImage(data, size.width(), size.height(), stride, QImage::Format_RGB32,
                  [](void* p) { av_free(p); }, data);
}

// The deprecated full-range YUV formats, told to swscale as range instead.
AVPixelFormat plainFormat(int format, bool& fullRange)
{
    switch (format) {
    case AV_PIX_FMT_YUVJ420P: fullRange = true; return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P: fullRange = true; return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P: fullRange = true; return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P: fullRange = true; return AV_PIX_FMT_YUV440P;
    default: return AVPixelFormat(format);
    }
}

// Converts pictures to RGB32 QImages, keeping its swscale context between calls.
class PictureConverter
{
public:
    ~PictureConverter() { sws_freeContext(context); }

    bool convert(const AVFrame* frame, QImage& target)
    {
        bool fullRange = frame->color_range == AVCOL_RANGE_JPEG;
        const AVPixelFormat format = plainFormat(frame->format, fullRange);
        // Same size: colour conversion only. Scaling: swscale's fast bilinear
        // filter, or its area filter where more than every other pixel goes.
        int flags = SWS_FAST_BILINEAR;
        if (target.width() == frame->width && target.height() == frame->height)
            flags = SWS_POINT;
        else if (target.width() * 2 < frame->width || target.height() * 2 < frame->height)
            flags = SWS_AREA;
        SwsContext* next = sws_getCachedContext(context, frame->width, frame->height, format,
                                                target.width(), target.height(), AV_PIX_FMT_RGB32,
                                                flags, nullptr, nullptr, nullptr);
        if (!next)
            return false;
        if (next != context || fullRange != contextFullRange) {
            context = next;
            contextFullRange = fullRange;
            const int* coefficients = sws_getCoefficients(SWS_CS_DEFAULT);
            sws_setColorspaceDetails(context, coefficients, fullRange ? 1 : 0, coefficients, 1,
                                     0, 1 << 16, 1 << 16);
        }
        uint8_t* destination[4] = {target.bits(), nullptr, nullptr, nullptr};
        int strides[4] = {int(target.bytesPerLine()), 0, 0, 0};
        return sws_scale(context, frame->data, frame->linesize, 0, frame->height, destination, strides) > 0;
    }

private:
    SwsContext* context = nullptr;
    bool contextFullRange = false;
};

} // namespace

// What one play() shares between the player on the GUI thread and its worker.
class StreamSession
{
public:
    ~StreamSession() { av_frame_free(&latest); }

    quint64 id = 0;
    QByteArray url;      // with the login: never logged
    QString maskedUrl;
    int openTimeoutMs = 0;
    int readTimeoutMs = 0;

    std::atomic<bool> abort{false};
    std::atomic<bool> paused{false};
    std::atomic<qint64> deadlineMs{0};
    std::atomic<bool> timedOut{false};

    std::mutex mutex;          // guards the members below
    FFmpegPlayer* owner = nullptr;
    QSize outputSize;          // device pixels the pictures are converted to; empty: none
    QImage ready;              // converted, not yet taken by the GUI thread
    bool hasReady = false;
    QImage spare;              // returned by the GUI thread for reuse
    QSize sourceSize;
    AVFrame* latest = nullptr; // the newest decoded picture, for capture()
    qint64 positionMs = -1;
    bool newPicture = false;   // decoded since the GUI thread last looked
};

namespace {

struct WorkerRegistry
{
    std::mutex mutex;
    std::condition_variable idle;
    std::set<StreamSession*> sessions;
};

WorkerRegistry& registry()
{
    // Never destroyed: detached workers may still leave it during exit.
    static auto* instance = new WorkerRegistry;
    return *instance;
}

// Runs while the application object goes away: tells every worker to end
// and gives them a moment, so none is left inside FFmpeg at exit.
void abortAllWorkers()
{
    WorkerRegistry& r = registry();
    std::unique_lock<std::mutex> lock(r.mutex);
    for (StreamSession* s : r.sessions) {
        std::lock_guard<std::mutex> sessionLock(s->mutex);
        s->owner = nullptr;
        s->abort = true;
    }
    r.idle.wait_for(lock, std::chrono::seconds(3), [&r] { return r.sessions.empty(); });
}

int interruptCallback(void* opaque)
{
    auto* s = static_cast<StreamSession*>(opaque);
    if (s->abort.load(std::memory_order_relaxed))
        return 1;
    const qint64 deadline = s->deadlineMs.load(std::memory_order_relaxed);
    if (deadline > 0 && monotonicMs() > deadline) {
        s->timedOut = true;
        return 1;
    }
    return 0;
}

} // namespace

namespace {

constexpr int kPumpIntervalMs = 10;
std::atomic<bool> pumpArmed{false};

} // namespace

// Serves the new pictures of all players on the GUI thread in batches. The
// first picture after a quiet spell wakes it at once; while pictures keep
// coming it looks at every player each 10 ms, so sixteen streams cost about a
// hundred wake-ups and repaints a second instead of four hundred.
class FramePump : public QObject
{
public:
    // GUI thread.
    static FramePump* instance()
    {
        if (!pump)
            pump = new FramePump(QCoreApplication::instance());
        return pump;
    }
    static FramePump* existing() { return pump; }

    void add(FFmpegPlayer* player)
    {
        if (!players.contains(player))
            players.append(player);
    }
    void remove(FFmpegPlayer* player) { players.removeAll(player); }

    // Any thread: some player has a new picture.
    static void wake()
    {
        if (pumpArmed.exchange(true))
            return;
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) {
            pumpArmed = false;
            return;
        }
        QMetaObject::invokeMethod(app, [] { instance()->serve(); }, Qt::QueuedConnection);
    }

private:
    explicit FramePump(QObject* parent)
        : QObject(parent)
    {
        timer.setSingleShot(true);
        connect(&timer, &QTimer::timeout, this, &FramePump::serve);
    }

    void serve()
    {
        if (!serveAll()) {
            // Quiet: the next picture wakes the pump again. Look once more,
            // for a picture that came while the pump still counted as awake.
            pumpArmed = false;
            if (!serveAll())
                return;
            pumpArmed = true;
        }
        if (!timer.isActive())
            timer.start(kPumpIntervalMs);
    }

    bool serveAll()
    {
        bool served = false;
        const QVector<QPointer<FFmpegPlayer>> current = players; // slots may add or remove players
        for (const QPointer<FFmpegPlayer>& player : current) {
            if (player && player->takePicture())
                served = true;
        }
        return served;
    }

    static QPointer<FramePump> pump;
    QVector<QPointer<FFmpegPlayer>> players;
    QTimer timer;
};

QPointer<FramePump> FramePump::pump;

// The worker thread of one session: open, read, decode, convert, hand over.
class StreamWorker
{
public:
    explicit StreamWorker(std::shared_ptr<StreamSession> sessionArg)
        : s(std::move(sessionArg))
    {
    }

    ~StreamWorker()
    {
        avcodec_free_context(&decoder);
        if (input) {
            if (!s->abort)
                s->deadlineMs = monotonicMs() + kCloseTimeoutMs;
            avformat_close_input(&input);
        }
        av_packet_free(&packet);
        av_frame_free(&frame);
    }

    void run()
    {
        packet = av_packet_alloc();
        frame = av_frame_alloc();
        if (!packet || !frame) {
            finish(true, QStringLiteral("out of memory"));
            return;
        }
        if (!open())
            return;
        readLoop();
    }

private:
    bool open()
    {
        input = avformat_alloc_context();
        if (!input) {
            finish(true, QStringLiteral("out of memory"));
            return false;
        }
        input->interrupt_callback.callback = interruptCallback;
        input->interrupt_callback.opaque = s.get();

        AVDictionary* options = nullptr;
        av_dict_set(&options, "rtsp_transport", "tcp", 0);
        av_dict_set(&options, "allowed_media_types", "video", 0);
        av_dict_set_int(&options, "timeout", qint64(s->readTimeoutMs) * 1000, 0);
        s->deadlineMs = monotonicMs() + s->openTimeoutMs;
        int result = avformat_open_input(&input, s->url.constData(), nullptr, &options);
        av_dict_free(&options);
        if (result < 0) {
            input = nullptr; // freed by FFmpeg
            failOpen(result);
            return false;
        }

        // Codec parameters from the session description are enough for an
        // RTSP stream, which saves the probing delay; other inputs are probed.
        videoIndex = findVideo();
        const bool probe = videoIndex < 0
                           || input->streams[videoIndex]->codecpar->codec_id == AV_CODEC_ID_NONE
                           || !(input->iformat->flags & AVFMT_NOFILE);
        if (probe) {
            result = avformat_find_stream_info(input, nullptr);
            if (result < 0) {
                failOpen(result);
                return false;
            }
            videoIndex = findVideo();
        }
        if (videoIndex < 0) {
            finish(true, QStringLiteral("no video stream in ") + s->maskedUrl);
            return false;
        }
        for (unsigned i = 0; i < input->nb_streams; ++i)
            input->streams[i]->discard = int(i) == videoIndex ? AVDISCARD_DEFAULT : AVDISCARD_ALL;

        const AVCodecParameters* parameters = input->streams[videoIndex]->codecpar;
        codec = avcodec_find_decoder(parameters->codec_id);
        if (!codec) {
            finish(true, QStringLiteral("no decoder for %1 in %2")
                             .arg(QString::fromUtf8(avcodec_get_name(parameters->codec_id)), s->maskedUrl));
            return false;
        }
        const int pixels = parameters->width * parameters->height;
        if (!openDecoder(pixels > kSingleThreadPixels ? 0 : 1))
            return false;
        s->deadlineMs = 0;
        return true;
    }

    int findVideo() const
    {
        return av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    }

    bool openDecoder(int threads)
    {
        avcodec_free_context(&decoder);
        decoder = avcodec_alloc_context3(codec);
        if (!decoder) {
            finish(true, QStringLiteral("out of memory"));
            return false;
        }
        AVStream* stream = input->streams[videoIndex];
        avcodec_parameters_to_context(decoder, stream->codecpar);
        decoder->pkt_timebase = stream->time_base;
        decoder->thread_count = threads;
        decoder->thread_type = threads == 1 ? 0 : FF_THREAD_FRAME | FF_THREAD_SLICE;
        multiThreaded = threads != 1;
        const int result = avcodec_open2(decoder, codec, nullptr);
        if (result < 0) {
            finish(true, QStringLiteral("cannot decode %1 in %2: %3")
                             .arg(QString::fromUtf8(codec->name), s->maskedUrl, errorText(result)));
            return false;
        }
        return true;
    }

    void failOpen(int result)
    {
        QString reason;
        if (s->timedOut)
            reason = QStringLiteral("no answer within %1 ms").arg(s->openTimeoutMs);
        else
            reason = errorText(result);
        finish(true, QStringLiteral("cannot open %1: %2").arg(s->maskedUrl, reason));
    }

    void readLoop()
    {
        while (!s->abort) {
            if (s->paused) {
                waitWhilePaused();
                continue;
            }
            s->deadlineMs = monotonicMs() + s->readTimeoutMs;
            const int result = av_read_frame(input, packet);
            if (result == AVERROR(EAGAIN)) {
                av_usleep(10000);
                continue;
            }
            if (result < 0) {
                if (s->abort)
                    return;
                if (result == AVERROR_EOF) {
                    decode(nullptr);
                    if (pictures > 0)
                        finish(false, QStringLiteral("end of stream ") + s->maskedUrl);
                    else
                        finish(true, QStringLiteral("%1 ended before its first picture").arg(s->maskedUrl));
                } else if (s->timedOut) {
                    finish(true, QStringLiteral("%1 sent nothing for %2 ms").arg(s->maskedUrl).arg(s->readTimeoutMs));
                } else {
                    finish(true, QStringLiteral("%1 broke: %2").arg(s->maskedUrl, errorText(result)));
                }
                return;
            }
            if (packet->stream_index == videoIndex)
                decode(packet);
            av_packet_unref(packet);
        }
    }

    // A paused stream asks the server to pause (RTSP PAUSE) and reads nothing;
    // when the server cannot pause, packets are read and dropped instead, so
    // the connection never stalls.
    void waitWhilePaused()
    {
        s->deadlineMs = monotonicMs() + s->readTimeoutMs;
        const bool serverPaused = av_read_pause(input) >= 0;
        s->deadlineMs = 0;
        while (s->paused && !s->abort) {
            if (serverPaused) {
                av_usleep(20000);
                continue;
            }
            s->deadlineMs = monotonicMs() + s->readTimeoutMs;
            if (av_read_frame(input, packet) < 0)
                break; // the read loop meets the error again and reports it
            av_packet_unref(packet);
        }
        if (s->abort)
            return;
        if (serverPaused) {
            s->deadlineMs = monotonicMs() + s->readTimeoutMs;
            av_read_play(input);
        } else {
            // Packets were dropped: start again cleanly at the next key picture.
            avcodec_flush_buffers(decoder);
        }
    }

    void decode(const AVPacket* pkt)
    {
        int result = avcodec_send_packet(decoder, pkt);
        if (result < 0 && result != AVERROR(EAGAIN) && result != AVERROR_EOF)
            return; // a damaged packet: the decoder has said why, go on with the next
        while (!s->abort && (result = avcodec_receive_frame(decoder, frame)) >= 0) {
            const bool first = pictures == 0;
            deliver(frame);
            av_frame_unref(frame);
            if (first && pkt && !multiThreaded && framePixels > kSingleThreadPixels) {
                // Large pictures: go on with a threaded decoder, starting
                // from the packet that gave the first picture.
                qDebug() << "FFmpegPlayer: decoding" << decoder->width << "x" << decoder->height
                         << "pictures with several threads," << s->maskedUrl;
                if (!openDecoder(0))
                    s->abort = true;
                else
                    avcodec_send_packet(decoder, pkt);
                return;
            }
        }
    }

    void deliver(AVFrame* picture)
    {
        ++pictures;
        framePixels = picture->width * picture->height;
        const AVStream* stream = input->streams[videoIndex];
        const int64_t pts = picture->best_effort_timestamp;
        qint64 position = -1;
        if (pts != AV_NOPTS_VALUE) {
            if (firstPts == AV_NOPTS_VALUE)
                firstPts = pts;
            position = av_rescale_q(pts - firstPts, stream->time_base, AVRational{1, 1000});
        }

        QSize target;
        {
            std::lock_guard<std::mutex> lock(s->mutex);
            target = s->outputSize;
            s->sourceSize = QSize(picture->width, picture->height);
            if (target.isValid() && work.size() != target && s->spare.size() == target)
                work.swap(s->spare);
        }
        bool converted = false;
        if (target.isValid()) {
            if (work.size() != target)
                work = makeImage(target);
            converted = !work.isNull() && converter.convert(picture, work);
        }

        std::lock_guard<std::mutex> lock(s->mutex);
        if (converted) {
            work.swap(s->ready); // an unshown picture comes back for reuse
            s->hasReady = true;
        }
        if (!s->latest)
            s->latest = av_frame_alloc();
        if (s->latest) {
            av_frame_unref(s->latest);
            av_frame_ref(s->latest, picture);
        }
        s->positionMs = position;
        s->newPicture = true;
        if (s->owner)
            FramePump::wake();
    }

    void finish(bool failed, const QString& message)
    {
        std::lock_guard<std::mutex> lock(s->mutex);
        if (!s->owner)
            return;
        FFmpegPlayer* owner = s->owner;
        const quint64 id = s->id;
        QMetaObject::invokeMethod(owner, [owner, id, failed, message] { owner->onFinished(id, failed, message); },
                                  Qt::QueuedConnection);
    }

    std::shared_ptr<StreamSession> s;
    AVFormatContext* input = nullptr;
    AVCodecContext* decoder = nullptr;
    const AVCodec* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    PictureConverter converter;
    QImage work;
    int videoIndex = -1;
    bool multiThreaded = false;
    int framePixels = 0;
    quint64 pictures = 0;
    int64_t firstPts = AV_NOPTS_VALUE;
};

namespace {

void runWorker(std::shared_ptr<StreamSession> session)
{
    pthread_setname_np(pthread_self(), "velmora-video");
    StreamSession* key = session.get();
    {
        StreamWorker worker(session);
        worker.run();
    }
    session.reset();
    WorkerRegistry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.sessions.erase(key);
    r.idle.notify_all();
}

std::atomic<quint64> nextSessionId{1};

} // namespace

FFmpegPlayer::FFmpegPlayer(QObject* parent)
    : MediaPlayer(parent)
{
    static std::once_flag once;
    std::call_once(once, [] {
        YVN::InstallFFmpegLogHandler();
        av_log_set_level(AV_LOG_WARNING);
        avformat_network_init();
        qAddPostRoutine(abortAllWorkers);
    });
}

FFmpegPlayer::~FFmpegPlayer()
{
    if (session) {
        qDebug() << Q_FUNC_INFO << maskedUrl;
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
    return r.idle.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&r] { return r.sessions.empty(); });
}

void FFmpegPlayer::play(const QString& url)
{
    if (session)
        stop();
    if (url.isEmpty()) {
        qWarning() << Q_FUNC_INFO << ", ERROR: empty address";
        return;
    }
    maskedUrl = YVN::MaskUrlCredentials(url);
    qDebug() << Q_FUNC_INFO << maskedUrl;

    auto next = std::make_shared<StreamSession>();
    next->id = nextSessionId++;
    next->url = url.toUtf8();
    next->maskedUrl = maskedUrl;
    next->openTimeoutMs = openTimeoutMs;
    next->readTimeoutMs = readTimeoutMs;
    next->owner = this;
    session = next;
    FramePump::instance()->add(this);
    startedEmitted = false;
    paused = false;
    lastPosition = -1;
    updateOutputSize();

    WorkerRegistry& r = registry();
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        r.sessions.insert(next.get());
    }
    try {
        std::thread(runWorker, next).detach();
    } catch (const std::system_error& e) {
        {
            std::lock_guard<std::mutex> lock(r.mutex);
            r.sessions.erase(next.get());
            r.idle.notify_all();
        }
        const QString message = QStringLiteral("cannot start a thread for %1: %2")
                                    .arg(maskedUrl, QString::fromLocal8Bit(e.what()));
        const quint64 id = next->id;
        QMetaObject::invokeMethod(this, [this, id, message] { onFinished(id, true, message); },
                                  Qt::QueuedConnection);
    }
}

void FFmpegPlayer::stop()
{
    if (!session)
        return;
    qDebug() << Q_FUNC_INFO << maskedUrl;
    const bool wasStarted = startedEmitted;
    endSession();
    if (wasStarted)
        emit stopped();
}

void FFmpegPlayer::pause(bool pausedArg)
{
    if (!session || paused == pausedArg)
        return;
    qDebug() << Q_FUNC_INFO << pausedArg << maskedUrl;
    paused = pausedArg;
    session->paused = pausedArg;
}

void FFmpegPlayer::capture()
{
    if (!session)
        return;
    AVFrame* picture = nullptr;
    {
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
        qWarning() << Q_FUNC_INFO << ", ERROR: cannot convert the picture of" << maskedUrl;
        return;
    }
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
    return MediaPlayer::eventFilter(watched, event);
}

void FFmpegPlayer::updateOutputSize()
{
    if (!session)
        return;
    std::lock_guard<std::mutex> lock(session->mutex);
    session->outputSize = output ? output->preferredFrameSize(session->sourceSize) : QSize();
}

bool FFmpegPlayer::takePicture()
{
    if (!session)
        return false;
    const quint64 sessionId = session->id;
    QImage picture;
    QSize source;
    qint64 position = -1;
    bool havePicture = false;
    {
        std::lock_guard<std::mutex> lock(session->mutex);
        if (!session->newPicture)
            return false;
        session->newPicture = false;
        havePicture = session->hasReady;
        if (havePicture) {
            picture.swap(session->ready);
            session->hasReady = false;
        }
        source = session->sourceSize;
        position = session->positionMs;
    }
    if (havePicture && output && !paused)
        output->presentFrame(picture, source); // hands back the previous picture
    if (!picture.isNull()) {
        std::lock_guard<std::mutex> lock(session->mutex);
        if (session->spare.isNull())
            session->spare.swap(picture);
    }
    updateOutputSize();

    if (!startedEmitted) {
        startedEmitted = true;
        qDebug() << Q_FUNC_INFO << "started" << maskedUrl;
        emit started();
    }
    const qint64 now = monotonicMs();
    if (session && session->id == sessionId && position >= 0 && position != lastPosition
        && (lastPosition < 0 || now - lastPositionEmitMs >= 250)) {
        lastPosition = position;
        lastPositionEmitMs = now;
        emit positionChanged(position);
    }
    return true;
}

void FFmpegPlayer::onFinished(quint64 sessionId, bool failed, const QString& message)
{
    if (!session || session->id != sessionId)
        return;
    const bool wasStarted = startedEmitted;
    endSession();
    if (failed) {
        qWarning() << Q_FUNC_INFO << ", ERROR:" << message;
        emit error(message);
    } else {
        qDebug() << Q_FUNC_INFO << message;
    }
    if (wasStarted)
        emit stopped();
}

void FFmpegPlayer::endSession()
{
    {
        std::lock_guard<std::mutex> lock(session->mutex);
        session->owner = nullptr;
    }
    session->abort = true;
    session.reset();
    if (FramePump* pump = FramePump::existing())
        pump->remove(this);
    startedEmitted = false;
    paused = false;
    if (output)
        output->clearFrame();
}
