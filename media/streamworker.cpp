#include "media/streamworker_p.h"

#include "media/abortflag.h"
#include "media/framepump_p.h"
#include "media/medialibraries.h"
#include "media/medialog.h"
#include "media/pictureconverter.h"
#include "media/rtspinput.h"
#include "media/streamsession_p.h"
#include "media/workerregistry_p.h"

#include <QDebug>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include <malloc.h>
#include <pthread.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libavutil/time.h>
}

namespace {

// Pictures larger than this get a multi-threaded decoder.
constexpr int kSingleThreadPixels = 1920 * 1088;
// Longest wait for the optional TEARDOWN of a non-RTSP input (RTSP sessions
// send theirs without waiting).
constexpr int kCloseTimeoutMs = 1000;
// The largest picture the player takes: 8192 pixels a side and the pixel
// count of DCI 8K. Larger ones (a lying or broken parameter set) would cost
// gigabytes and seconds per picture; they end the stream with an error.
constexpr int kMaxPictureSide = 8192;
constexpr qint64 kMaxPicturePixels = 8192LL * 4320;
// The largest single allocation FFmpeg's libraries may make in this process:
// room for one plane of the largest picture at 16 bits a sample, and a bound
// for every buffer a stream's data can make FFmpeg grow (a parser assembling
// one endless picture, say).
constexpr size_t kMaxAllocation = 96u << 20;
// A stream that started must show a new picture within this many read
// time-outs; "sent nothing" (one read time-out without data) comes first.
constexpr int kPictureTimeoutFactor = 2;
// An input that announced its length ended normally when its pictures came
// this close to the end.
constexpr qint64 kEndToleranceMs = 1500;
// Longer gaps between two pictures' timestamps are no picture rate (a
// stream that jumped, a picture lost); the last rate known stays.
constexpr qint64 kLongestPictureIntervalMs = 1000;
// All FFmpeg may open for an "rtsps://" address: its TLS connection.
const char* const kRtspsProtocols = "tls,tcp";

QString errorText(int code)
{
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(code, buffer, sizeof(buffer));
    return QString::fromUtf8(buffer);
}

bool pictureTooLarge(int width, int height)
{
    return width > kMaxPictureSide || height > kMaxPictureSide || qint64(width) * height > kMaxPicturePixels;
}

QString pictureLimitText(int width, int height)
{
    return QStringLiteral("pictures of %1x%2 exceed the limit of %3 pixels a side and %4 pixels in all")
        .arg(width)
        .arg(height)
        .arg(kMaxPictureSide)
        .arg(kMaxPicturePixels);
}

int interruptCallback(void* opaque)
{
    auto* s = static_cast<StreamSession*>(opaque);
    if (s->abort.isSet())
        return 1;
    const qint64 now = monotonicMs();
    const qint64 deadline = s->deadlineMs.load(std::memory_order_relaxed);
    if (deadline > 0 && now > deadline) {
        s->deadlinePassed = true;
        return 1;
    }
    const qint64 idle = s->idleDeadlineMs.load(std::memory_order_relaxed);
    if (idle > 0 && now > idle) {
        s->idlePassed = true;
        return 1;
    }
    return 0;
}

// FFmpeg's allocation bound, once for the process (see kMaxAllocation).
void limitAllocations()
{
    av_max_alloc(kMaxAllocation);
}

// The video libraries and FFmpeg's process-wide settings, on the first
// worker's thread: players are made with their cells while the window is
// built, and the GUI thread never waits for the loader (see
// media/medialibraries.h). Later workers find everything done.
bool prepareLibraries(QString* problem)
{
    if (!YVN::MediaLibrariesAvailable(problem))
        return false;
    static std::once_flag once;
    std::call_once(once, [] {
        YVN::InstallFFmpegLogHandler();
        av_log_set_level(AV_LOG_WARNING);
        limitAllocations();
        // FFmpeg allocates through posix_memalign(), which glibc serves past
        // its per-thread caches: the small blocks of every packet and
        // picture (buffer references, list entries) pile up freed in its fast
        // bins, to be merged all at once by the next larger request, a
        // packet's data, several times a picture. Without fast bins a freed
        // block merges at once; small blocks still come from the per-thread
        // caches. About a fifth less of the workers' time in the allocator.
        mallopt(M_MXFAST, 0);
        avformat_network_init();
    });
    return true;
}

} // namespace

// The worker thread of one session: open, read, decode, convert, hand over.
class StreamWorker
{
    using Failure = MediaPlayer::Failure;

public:
    explicit StreamWorker(std::shared_ptr<StreamSession> sessionArg)
        : s(std::move(sessionArg))
    {
    }

    ~StreamWorker()
    {
        avcodec_free_context(&decoder);
        if (input) {
            if (!s->abort && !rtsp) {
                s->deadlineMs = monotonicMs() + kCloseTimeoutMs;
                s->idleDeadlineMs = 0;
            }
            avformat_close_input(&input);
        }
        if (rtsp) {
            rtsp->client().teardown(); // without waiting for the answer
            rtsp.reset();              // after the input, which used its I/O contexts
        }
        av_packet_free(&packet);
        av_frame_free(&frame);
    }

    void run()
    {
        QString problem;
        if (!prepareLibraries(&problem)) {
            finishFailed(Failure::Other, problem, problem);
            return;
        }
        packet = av_packet_alloc();
        frame = av_frame_alloc();
        if (!packet || !frame) {
            failOutOfMemory();
            return;
        }
        if (!open())
            return;
        readLoop();
    }

private:
    // ---- opening ---------------------------------------------------------

    bool open()
    {
        // The whole open, and the first picture, must fit into the open time-out.
        s->deadlineMs = s->playedMs + s->openTimeoutMs;
        if (RtspClient::handles(s->url) ? !openRtsp() : !openRtsps())
            return false;

        videoIndex = findVideo();
        if (videoIndex < 0) {
            finishFailed(Failure::Other, QStringLiteral("the stream holds no video"),
                         QStringLiteral("no video stream in ") + s->maskedUrl);
            return false;
        }
        for (unsigned i = 0; i < input->nb_streams; ++i)
            input->streams[i]->discard = int(i) == videoIndex ? AVDISCARD_DEFAULT : AVDISCARD_ALL;

        const AVCodecParameters* parameters = input->streams[videoIndex]->codecpar;
        if (parameters->codec_id == AV_CODEC_ID_NONE) {
            // Waiting for data would not change what the description named
            // (printable text, bounded by the description's parser).
            const QByteArray named = rtsp ? rtsp->client().description().encoding() : QByteArray();
            failOpen(Failure::Other,
                     QStringLiteral("unknown video codec %1")
                         .arg(named.isEmpty() ? QStringLiteral("(none named)") : QString::fromLatin1(named)));
            return false;
        }
        codec = avcodec_find_decoder(parameters->codec_id);
        if (!codec) {
            const QString name = QString::fromUtf8(avcodec_get_name(parameters->codec_id));
            finishFailed(Failure::Other, QStringLiteral("no decoder for %1").arg(name),
                         QStringLiteral("no decoder for %1 in %2").arg(name, s->maskedUrl));
            return false;
        }
        // A size from the input only chooses the decoder's threads, and only
        // when it is a size the player would take; decoded pictures decide.
        const bool known = parameters->width > 0 && parameters->height > 0
                           && !pictureTooLarge(parameters->width, parameters->height);
        const qint64 pixels = known ? qint64(parameters->width) * parameters->height : 0;
        return openDecoder(pixels > kSingleThreadPixels ? 0 : 1);
    }

    bool openRtsp()
    {
        rtsp = std::make_unique<RtspInput>(s->abort, s->deadlineMs, s->readTimeoutMs);
        input = rtsp->open(s->url);
        if (input)
            return true;
        const RtspClient& client = rtsp->client();
        switch (client.failure()) {
        case RtspClient::Failure::Aborted:
            return false;
        case RtspClient::Failure::Deadline:
            failOpen(Failure::NoPicture, QStringLiteral("no answer within %1 ms").arg(s->openTimeoutMs));
            break;
        case RtspClient::Failure::None:
            failOpen(Failure::Other,
                     QStringLiteral("the stream description was refused: %1").arg(errorText(rtsp->ffmpegError())));
            break;
        case RtspClient::Failure::Login:
            failOpen(Failure::LoginRefused, client.failureText());
            break;
        case RtspClient::Failure::Connect:
            failOpen(Failure::Unreachable, client.failureText());
            break;
        default:
            failOpen(Failure::Other, client.failureText());
            break;
        }
        return false;
    }

    // "rtsps://" addresses, through FFmpeg's own RTSP layer, which may open
    // nothing but its TLS connection: no other protocol, and no other input
    // format than RTSP, whatever the address or the server says.
    bool openRtsps()
    {
        input = avformat_alloc_context();
        if (!input) {
            failOutOfMemory();
            return false;
        }
        input->interrupt_callback.callback = interruptCallback;
        input->interrupt_callback.opaque = s.get();
        AVDictionary* options = nullptr;
        av_dict_set(&options, "protocol_whitelist", kRtspsProtocols, 0);
        av_dict_set(&options, "format_whitelist", "rtsp", 0);
        av_dict_set(&options, "rtsp_transport", "tcp", 0);
        av_dict_set(&options, "allowed_media_types", "video", 0);
        // The socket time-out is only a backstop behind the player's own
        // limits, which give the right reason.
        av_dict_set_int(&options, "timeout", qint64(qMax(s->openTimeoutMs, s->readTimeoutMs) + 1000) * 1000, 0);
        int result = avformat_open_input(&input, s->url.constData(), av_find_input_format("rtsp"), &options);
        av_dict_free(&options);
        if (result < 0) {
            input = nullptr; // freed by FFmpeg
            failOpenWith(result);
            return false;
        }
        // Inputs that name no codec up front are probed.
        const int index = findVideo();
        if (index < 0 || input->streams[index]->codecpar->codec_id == AV_CODEC_ID_NONE
            || !(input->iformat->flags & AVFMT_NOFILE)) {
            result = avformat_find_stream_info(input, nullptr);
            if (result < 0) {
                failOpenWith(result);
                return false;
            }
        }
        return true;
    }

    int findVideo() const
    {
        return av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    }

    // Refuses picture sizes beyond the limit before the decoder allocates
    // anything for them. Decoders ask here whenever the size changes; the
    // callback may run on one of the decoder's threads.
    static AVPixelFormat chooseFormat(AVCodecContext* context, const AVPixelFormat* formats)
    {
        if (pictureTooLarge(context->width, context->height)) {
            auto* worker = static_cast<StreamWorker*>(context->opaque);
            worker->refusedWidth = context->width;
            worker->refusedHeight = context->height;
            return AV_PIX_FMT_NONE;
        }
        return avcodec_default_get_format(context, formats);
    }

    bool openDecoder(int threads)
    {
        avcodec_free_context(&decoder);
        decoder = avcodec_alloc_context3(codec);
        if (!decoder) {
            failOutOfMemory();
            return false;
        }
        AVStream* stream = input->streams[videoIndex];
        avcodec_parameters_to_context(decoder, stream->codecpar);
        if (pictureTooLarge(decoder->width, decoder->height)) {
            decoder->width = decoder->height = 0;
            decoder->coded_width = decoder->coded_height = 0;
        }
        decoder->pkt_timebase = stream->time_base;
        decoder->thread_count = threads;
        decoder->thread_type = threads == 1 ? 0 : FF_THREAD_FRAME | FF_THREAD_SLICE;
        decoder->opaque = this;
        decoder->get_format = chooseFormat;
        // Behind chooseFormat for decoders that never call it; the decoder
        // checks the row length rounded up, hence the margin.
        decoder->max_pixels = kMaxPicturePixels + 64 * kMaxPictureSide;
        multiThreaded = threads != 1;
        const int result = avcodec_open2(decoder, codec, nullptr);
        if (result < 0) {
            const QString reason = QStringLiteral("cannot decode %1: %2").arg(QString::fromUtf8(codec->name),
                                                                             errorText(result));
            finishFailed(Failure::Other, reason,
                         QStringLiteral("cannot decode %1 in %2: %3")
                             .arg(QString::fromUtf8(codec->name), s->maskedUrl, errorText(result)));
            return false;
        }
        return true;
    }

    void failOutOfMemory()
    {
        finishFailed(Failure::Other, QStringLiteral("out of memory"), QStringLiteral("out of memory"));
    }

    void failOpen(Failure kind, const QString& reason)
    {
        finishFailed(kind, reason, QStringLiteral("cannot open %1: %2").arg(s->maskedUrl, reason));
    }

    // FFmpeg's reasons, in the same kinds as the RTSP client's.
    void failOpenWith(int result)
    {
        if (s->abort)
            return;
        if (s->deadlinePassed) {
            failOpen(Failure::NoPicture, QStringLiteral("no answer within %1 ms").arg(s->openTimeoutMs));
            return;
        }
        Failure kind = Failure::Other;
        switch (result) {
        case AVERROR_HTTP_UNAUTHORIZED:
        case AVERROR_HTTP_FORBIDDEN:
            kind = Failure::LoginRefused;
            break;
        case AVERROR(ECONNREFUSED):
        case AVERROR(EHOSTUNREACH):
        case AVERROR(ENETUNREACH):
        case AVERROR(ETIMEDOUT):
        case AVERROR(EADDRNOTAVAIL):
            kind = Failure::Unreachable;
            break;
        default:
            break;
        }
        failOpen(kind, errorText(result));
    }

    // ---- reading ---------------------------------------------------------

    void readLoop()
    {
        lastProgressMs = monotonicMs();
        while (!s->abort) {
            if (s->paused) {
                waitWhilePaused();
                continue;
            }
            // Counted from the last real progress: a packet FFmpeg hands back
            // from its buffers once the time is up does not start a new wait.
            if (!rtsp)
                s->idleDeadlineMs = lastProgressMs + s->readTimeoutMs;
            const int result = av_read_frame(input, packet);
            if (result == AVERROR(EAGAIN)) {
                av_usleep(10000);
                continue;
            }
            if (result < 0) {
                if (!s->abort)
                    endOfInput(result);
                return;
            }
            // A packet FFmpeg still hands back from its buffers once the
            // input ran out of time (the picture its parser held back, say)
            // arrived before that: it does not make the stream alive again,
            // or a server that drips a byte now and then would keep a stream
            // without pictures going for twice the limit.
            if (timedOut()) {
                av_packet_unref(packet);
                endOfInput(AVERROR_EXIT);
                return;
            }
            lastProgressMs = monotonicMs();
            if (packet->stream_index == videoIndex)
                decode(packet);
            av_packet_unref(packet);
            if (refusedWidth > 0) {
                fail(Failure::Other, pictureLimitText(refusedWidth, refusedHeight));
                return;
            }
            const qint64 deadline = s->deadlineMs;
            if (deadline > 0 && monotonicMs() > deadline) {
                failNoPicture();
                return;
            }
        }
    }

    // The input gave up waiting: the picture limit passed, or nothing arrived
    // for the read time-out.
    bool timedOut() const
    {
        if (rtsp) {
            const RtspClient::Failure failure = rtsp->readFailure();
            return failure == RtspClient::Failure::Deadline || failure == RtspClient::Failure::Idle;
        }
        return s->deadlinePassed || s->idlePassed;
    }

    // A failure: an open failure before the first picture, a break after it.
    void fail(Failure kind, const QString& reason)
    {
        if (pictures == 0)
            failOpen(kind, reason);
        else
            finishFailed(kind, reason, QStringLiteral("%1 broke: %2").arg(s->maskedUrl, reason));
    }

    void failNoPicture()
    {
        if (pictures == 0) {
            failOpen(Failure::NoPicture,
                     QStringLiteral("no picture could be decoded within %1 ms").arg(s->openTimeoutMs));
            return;
        }
        const QString reason = QStringLiteral("no picture that could be decoded for %1 ms")
                                   .arg(s->readTimeoutMs * kPictureTimeoutFactor);
        finishFailed(Failure::NoPicture, reason, QStringLiteral("%1 sent %2").arg(s->maskedUrl, reason));
    }

    void failIdle()
    {
        const QString reason = QStringLiteral("nothing arrived for %1 ms").arg(s->readTimeoutMs);
        if (pictures == 0)
            failOpen(Failure::NoPicture, reason);
        else
            finishFailed(Failure::NoPicture, reason,
                         QStringLiteral("%1 sent nothing for %2 ms").arg(s->maskedUrl).arg(s->readTimeoutMs));
    }

    // The input ended or failed: tells an end from a break.
    void endOfInput(int result)
    {
        if (rtsp) {
            const RtspClient& client = rtsp->client();
            switch (client.failure()) {
            case RtspClient::Failure::None:
                // FFmpeg ends a session on its own only when the server said
                // goodbye (RTCP BYE) for the stream.
                if (result == AVERROR_EOF)
                    serverEnded(QStringLiteral("the server ended the stream (RTCP BYE)"));
                else
                    fail(Failure::Other, errorText(result));
                return;
            case RtspClient::Failure::Aborted:
                return;
            case RtspClient::Failure::Idle:
                failIdle();
                return;
            case RtspClient::Failure::Deadline:
                failNoPicture();
                return;
            case RtspClient::Failure::Closed:
                // A server may close the connection at the end of a recording
                // of known length; anything else is a loss.
                if (reachedAnnouncedEnd())
                    serverEnded(client.failureText());
                else
                    fail(Failure::Other, client.failureText());
                return;
            default:
                fail(Failure::Other, client.failureText());
                return;
            }
        }
        if (result == AVERROR_EOF)
            serverEnded(QStringLiteral("the server ended the stream"));
        else if (s->deadlinePassed)
            failNoPicture();
        else if (s->idlePassed)
            failIdle();
        else
            fail(Failure::Other, errorText(result));
    }

    // The server ended the stream by itself. That is its end only for a
    // stream of known length whose pictures came that far (a recording); a
    // live stream has no end of its own, so it broke, as it did when a
    // recording ends early.
    void serverEnded(const QString& how)
    {
        decode(nullptr); // the pictures the decoder still holds
        if (pictures == 0) {
            failOpen(Failure::NoPicture, QStringLiteral("the stream ended before its first picture (%1)").arg(how));
            return;
        }
        if (!reachedAnnouncedEnd()) {
            finishFailed(Failure::Ended, QStringLiteral("the camera ended the stream"),
                         QStringLiteral("%1 broke: %2 before its end").arg(s->maskedUrl, how));
            return;
        }
        finish(false, Failure::Other, QString(), QStringLiteral("end of stream ") + s->maskedUrl);
    }

    bool reachedAnnouncedEnd() const
    {
        qint64 duration = 0;
        if (rtsp)
            duration = rtsp->client().description().durationMs();
        else if (input->duration > 0)
            duration = input->duration / (AV_TIME_BASE / 1000);
        return duration > 0 && lastPositionMs >= duration - kEndToleranceMs;
    }

    // A paused stream asks the server to pause (RTSP PAUSE) and reads nothing;
    // when the server cannot pause, packets are read and dropped instead, so
    // the connection never stalls.
    void waitWhilePaused()
    {
        const qint64 resumeDeadline = s->deadlineMs;
        s->deadlineMs = monotonicMs() + s->readTimeoutMs;
        s->idleDeadlineMs = 0;
        const bool serverPaused = rtsp ? rtsp->client().pause(s->deadlineMs) : av_read_pause(input) >= 0;
        s->deadlineMs = 0;
        while (s->paused && !s->abort) {
            if (serverPaused) {
                if (rtsp)
                    rtsp->client().keepAlive();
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
            if (rtsp)
                rtsp->client().resume(s->deadlineMs);
            else
                av_read_play(input);
        } else {
            // Packets were dropped: start again cleanly at the next key picture.
            avcodec_flush_buffers(decoder);
        }
        // The limits start again from here.
        lastProgressMs = monotonicMs();
        s->deadlineMs = pictures > 0 ? lastProgressMs + qint64(s->readTimeoutMs) * kPictureTimeoutFactor
                                     : qMax(resumeDeadline, lastProgressMs + s->openTimeoutMs);
    }

    void decode(const AVPacket* pkt)
    {
        int result = avcodec_send_packet(decoder, pkt);
        if (result < 0 && result != AVERROR(EAGAIN) && result != AVERROR_EOF)
            return; // a damaged packet: the decoder has said why, go on with the next
        while (!s->abort && (result = avcodec_receive_frame(decoder, frame)) >= 0) {
            const bool first = pictures == 0;
            if (pictureTooLarge(frame->width, frame->height)) {
                refusedWidth = frame->width;
                refusedHeight = frame->height;
                av_frame_unref(frame);
                return;
            }
            deliver(frame);
            av_frame_unref(frame);
            if (first && pkt && !multiThreaded && framePixels > kSingleThreadPixels) {
                // Large pictures: go on with a threaded decoder, starting
                // from the packet that gave the first picture.
                qCDebug(lcMedia) << "FFmpegPlayer: decoding" << decoder->width << "x" << decoder->height
                                 << "pictures with several threads," << s->maskedUrl;
                if (!openDecoder(0))
                    s->abort.set();
                else
                    avcodec_send_packet(decoder, pkt);
                return;
            }
        }
    }

    // Hands a decoded picture on; it is kept as the newest for capture(),
    // which leaves `picture` empty.
    void deliver(AVFrame* picture)
    {
        ++pictures;
        framePixels = qint64(picture->width) * picture->height;
        noteColours(picture);
        // The next picture is due within the limit from now.
        s->deadlineMs = monotonicMs() + qint64(s->readTimeoutMs) * kPictureTimeoutFactor;
        const AVStream* stream = input->streams[videoIndex];
        const int64_t pts = picture->best_effort_timestamp;
        qint64 position = -1;
        if (pts != AV_NOPTS_VALUE) {
            if (firstPts == AV_NOPTS_VALUE)
                firstPts = pts;
            position = av_rescale_q(pts - firstPts, stream->time_base, AVRational{1, 1000});
            const qint64 interval = position - lastPositionMs;
            if (lastPositionMs >= 0 && interval > 0 && interval <= kLongestPictureIntervalMs)
                s->pictureIntervalMs.store(int(interval), std::memory_order_relaxed);
            lastPositionMs = position;
        }
        QSize target;
        bool unshown = false;
        {
            std::lock_guard<std::mutex> lock(s->mutex);
            target = s->outputSize;
            // The last converted picture has not been shown yet (the GUI
            // thread is behind): it is shown, and this one is not converted
            // for nobody. Every converted picture is shown once.
            unshown = s->hasReady;
            s->sourceSize = QSize(picture->width, picture->height);
            if (target.isValid() && work.size() != target && s->spare.size() == target)
                work.swap(s->spare);
            if (workPlanes.data.empty() && !s->sparePlanes.data.empty())
                std::swap(workPlanes, s->sparePlanes);
        }
        bool converted = false;
        bool inPlanes = false;
        if (target.isValid() && !unshown) {
            // Scaled only, where the output can convert while it paints.
            inPlanes = converted = converter.scaleToPlanes(picture, target, workPlanes);
            if (!inPlanes) {
                if (work.size() != target)
                    work = makeImage(target);
                converted = !work.isNull() && converter.convert(picture, work);
            }
        }

        std::lock_guard<std::mutex> lock(s->mutex);
        if (converted) {
            // An unshown picture comes back for reuse.
            if (inPlanes)
                std::swap(workPlanes, s->readyPlanes);
            else
                work.swap(s->ready);
            s->hasReady = true;
            s->readyInPlanes = inPlanes;
        }
        if (!s->latest)
            s->latest = av_frame_alloc();
        if (s->latest) {
            // Taken over, not referenced again: the caller is done with it.
            av_frame_unref(s->latest);
            av_frame_move_ref(s->latest, picture);
        }
        s->positionMs = position;
        s->newPicture = true;
        if (s->owner)
            FramePump::wake();
    }

    // One line for the first picture and whenever the colours change: what
    // the stream signals and what its pictures are converted with.
    void noteColours(const AVFrame* picture)
    {
        const YuvColours colours = YVN::PictureColours(picture);
        if (pictures > 1 && colours == lastColours)
            return;
        lastColours = colours;
        const char* matrix = colours.matrix == YuvMatrix::Bt709    ? "BT.709"
                             : colours.matrix == YuvMatrix::Bt2020 ? "BT.2020"
                                                                   : "BT.601";
        qCDebug(lcMedia).nospace() << "FFmpegPlayer: " << picture->width << "x" << picture->height << " pictures in "
                                   << matrix << (colours.fullRange ? ", full range" : ", limited range")
                                   << " (signalled: matrix " << int(picture->colorspace) << ", range "
                                   << int(picture->color_range) << "), " << s->maskedUrl;
    }

    void finishFailed(Failure kind, const QString& reason, const QString& message)
    {
        finish(true, kind, reason, message);
    }

    void finish(bool failed, Failure kind, const QString& reason, const QString& message)
    {
        std::lock_guard<std::mutex> lock(s->mutex);
        if (!s->owner)
            return;
        FFmpegPlayer* owner = s->owner;
        const quint64 id = s->id;
        QMetaObject::invokeMethod(
            owner, [owner, id, failed, kind, reason, message] { owner->onFinished(id, failed, kind, reason, message); },
            Qt::QueuedConnection);
    }

    std::shared_ptr<StreamSession> s;
    AVFormatContext* input = nullptr;
    AVCodecContext* decoder = nullptr;
    const AVCodec* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    PictureConverter converter;
    YuvColours lastColours; // of the last picture, for noteColours()
    QImage work;
    VideoPlanes workPlanes;
    std::unique_ptr<RtspInput> rtsp; // RTSP addresses only; outlives input
    int videoIndex = -1;
    bool multiThreaded = false;
    qint64 framePixels = 0;
    quint64 pictures = 0;
    int64_t firstPts = AV_NOPTS_VALUE;
    qint64 lastPositionMs = -1;
    qint64 lastProgressMs = 0;
    // A picture size the decoder was refused (set by chooseFormat, which may
    // run on a decoder thread while this one waits for the decoder).
    std::atomic<int> refusedWidth{0};
    std::atomic<int> refusedHeight{0};
};

void runWorker(std::shared_ptr<StreamSession> session)
{
    pthread_setname_np(pthread_self(), "velmora-video");
    {
        StreamWorker worker(session);
        worker.run();
    }
    // Out of the registry first, then let go: this reference may be the last
    // one, and the exit routine reaches sessions only through the registry.
    {
        WorkerRegistry& r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        r.sessions.erase(session.get());
        r.idle.notify_all();
    }
#ifdef VELMORA_WORKER_EXIT_PAUSE_MS
    // A test build widens the moment between the two steps, where the order matters.
    std::this_thread::sleep_for(std::chrono::milliseconds(VELMORA_WORKER_EXIT_PAUSE_MS));
#endif
    session.reset();
}
