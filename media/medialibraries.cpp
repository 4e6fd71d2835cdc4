/*
 * Loads FFmpeg's four shared libraries at run time with dlopen, once per process, and gives the
 * program its own extern "C" definition of each FFmpeg function the player calls, each forwarding
 * to the same symbol in the loaded library. load() does the loading under std::call_once, so
 * whichever comes first, the preloading pool thread or the first forwarded call, does it while
 * every other caller waits for its result. The handles and any problem message live in one static
 * Libraries. When a library or symbol is missing, the forwarded calls return FFmpeg-style failure
 * values instead of crashing, and MediaLibrariesAvailable() reports the message.
 */
#include "media/medialibraries.h"

#include "core/logging.h"

#include <QThreadPool>

#include <cerrno>
#include <mutex>
#include <type_traits>

#include <dlfcn.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libavutil/time.h>
#include <libswscale/swscale.h>
}

namespace {

// Indexes into LibraryNames and Libraries::handles; the load loop follows this order and stops at
// the first failure, and LibraryCount must stay last because it is the array size.
enum Library { AvUtil, SwScale, AvCodec, AvFormat, LibraryCount };

// The names the libraries were built against: FFmpeg's shared objects carry
// their major version, the one the headers above announce.
#define VELMORA_SONAME(name, major) "lib" name ".so." AV_STRINGIFY(major)
// Each entry is the versioned soname, e.g. "libavutil.so." followed by the major number from the
// header, so only a library with the major version the code was compiled against is loaded.
const char* const LibraryNames[LibraryCount] = {
    VELMORA_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR),
    VELMORA_SONAME("swscale", LIBSWSCALE_VERSION_MAJOR),
    VELMORA_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR),
    VELMORA_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR),
};
#undef VELMORA_SONAME

struct Libraries
{
    // Null for a library that was not loaded. After a failure, the failing library and all those
    // after it stay null, while those before it stay open.
    void* handles[LibraryCount] = {};
    // Empty when all four loaded. This message is the only failure signal that
    // MediaLibrariesAvailable() reads.
    QString problem;
};

Libraries& libraries()
{
    // A function-local static, so it is built at the first call, which C++ makes safe from any
    // thread.
    static Libraries loaded;
    return loaded;
}

std::once_flag loadOnce;

// Every caller waits here until one load has finished: the preloading thread,
// or the first call of a player that came before it.
const Libraries& load()
{
    // The lambda also returns normally after a failure, so call_once counts it as done and a
    // failed load is never retried in this process.
    std::call_once(loadOnce, [] {
        Libraries& loaded = libraries();
        for (int library = 0; library < LibraryCount; ++library) {
            // RTLD_NOW: all binding happens here, on the loading thread, and
            // never later in a picture's path.
            loaded.handles[library] = dlopen(LibraryNames[library], RTLD_NOW | RTLD_LOCAL);
            if (!loaded.handles[library]) {
                // dlerror() explains the failed dlopen; when it gives nothing, the library's name
                // stands in as the reason.
                const char* reason = dlerror();
                loaded.problem = QStringLiteral("Video libraries not available: %1")
                                     .arg(QString::fromLocal8Bit(reason ? reason : LibraryNames[library]));
                qCCritical(lcMedia) << loaded.problem;
                // The remaining libraries are not tried. Symbols of libraries loaded before the
                // failure still resolve, so calls into them keep working while calls into the
                // failed library and those after it answer unavailable.
                return;
            }
        }
        qCDebug(lcMedia) << "Video libraries loaded";
    });
    return libraries();
}

// Returns null when the library is not loaded or lacks the name.
void* resolve(Library library, const char* name)
{
    // Every lookup passes through load(), so a forwarded call made before the preload finishes
    // blocks until the load is done.
    void* handle = load().handles[library];
    if (!handle)
        return nullptr;
    void* symbol = dlsym(handle, name);
    // The forwarding definition stores this null in its static, so the function answers
    // unavailable for the rest of the process, and this is logged only once per function.
    if (!symbol)
        qCCritical(lcMedia) << "Video library" << LibraryNames[library] << "has no" << name;
    return symbol;
}

// What a call answers when its library could not be loaded: FFmpeg's own
// failure values, so callers take the paths they already have for failures.
template <typename Result>
Result unavailable()
{
    // Examples: av_frame_alloc gets nullptr, avcodec_default_get_format gets -1, av_read_frame
    // gets the negative AVERROR(ENOSYS), and av_rescale_q's int64_t falls through to Result{},
    // which is 0.
    if constexpr (std::is_void_v<Result>)
        return;
    else if constexpr (std::is_pointer_v<Result>)
        return nullptr;
    else if constexpr (std::is_enum_v<Result>)
        return static_cast<Result>(-1); // AV_PIX_FMT_NONE
    else if constexpr (std::is_same_v<Result, int>)
        return AVERROR(ENOSYS);
    else
        return Result{};
}

} // namespace

namespace YVN {

// Returns at once; the load runs on a pool thread, so the GUI thread does not wait for dlopen
// unless a player needs the libraries first.
void PreloadMediaLibraries()
{
    // The global pool's threads are waited for at exit, so a load still
    // running then finishes before the process tears down.
    QThreadPool::globalInstance()->start([] { load(); });
}

// Blocks until the one load has finished, then reports whether all four libraries loaded,
// optionally passing out the message.
bool MediaLibrariesAvailable(QString* problem)
{
    const Libraries& loaded = load();
    if (problem)
        *problem = loaded.problem;
    return loaded.problem.isEmpty();
}

// Asks the dynamic linker without loading anything: RTLD_NOLOAD gives a handle only for a library
// already in the process, whoever loaded it.
bool MediaLibrariesLoaded()
{
    for (const char* name : LibraryNames) {
        if (void* handle = dlopen(name, RTLD_LAZY | RTLD_NOLOAD)) {
            // Drops the reference that this dlopen added, so the check leaves the reference counts
            // as they were.
            dlclose(handle);
            // One of the four is enough for true.
            return true;
        }
    }
    return false;
}

} // namespace YVN

// One definition per FFmpeg function the player calls, with the prototype of
// FFmpeg's header (the compiler refuses a definition that differs from it).
// The address is looked up once, at the first call.
#define VELMORA_FORWARD(library, result, name, parameters, arguments)                              \
    result name parameters                                                                         \
    {                                                                                              \
        static const auto real = reinterpret_cast<decltype(&name)>(resolve(library, #name));       \
        if (!real)                                                                                 \
            return unavailable<result>();                                                          \
        return real arguments;                                                                     \
    }

extern "C" {

// libavutil
VELMORA_FORWARD(AvUtil, void, av_dict_free, (AVDictionary * *m), (m))
VELMORA_FORWARD(AvUtil, int, av_dict_set, (AVDictionary * *pm, const char* key, const char* value, int flags),
                (pm, key, value, flags))
VELMORA_FORWARD(AvUtil, int, av_dict_set_int, (AVDictionary * *pm, const char* key, int64_t value, int flags),
                (pm, key, value, flags))
VELMORA_FORWARD(AvUtil, AVFrame*, av_frame_alloc, (void), ())
VELMORA_FORWARD(AvUtil, AVFrame*, av_frame_clone, (const AVFrame* src), (src))
VELMORA_FORWARD(AvUtil, void, av_frame_free, (AVFrame * *frame), (frame))
VELMORA_FORWARD(AvUtil, void, av_frame_move_ref, (AVFrame * dst, AVFrame* src), (dst, src))
VELMORA_FORWARD(AvUtil, int, av_frame_ref, (AVFrame * dst, const AVFrame* src), (dst, src))
VELMORA_FORWARD(AvUtil, void, av_frame_unref, (AVFrame * frame), (frame))
VELMORA_FORWARD(AvUtil, void, av_free, (void* ptr), (ptr))
VELMORA_FORWARD(AvUtil, void, av_freep, (void* ptr), (ptr))
VELMORA_FORWARD(AvUtil, int, av_log_format_line2,
                (void* ptr, int level, const char* fmt, va_list vl, char* line, int line_size, int* print_prefix),
                (ptr, level, fmt, vl, line, line_size, print_prefix))
VELMORA_FORWARD(AvUtil, void, av_log_set_callback, (void (*callback)(void*, int, const char*, va_list)), (callback))
VELMORA_FORWARD(AvUtil, void, av_log_set_level, (int level), (level))
VELMORA_FORWARD(AvUtil, void*, av_malloc, (size_t size), (size))
VELMORA_FORWARD(AvUtil, void, av_max_alloc, (size_t max), (max))
VELMORA_FORWARD(AvUtil, int64_t, av_rescale_q, (int64_t a, AVRational bq, AVRational cq), (a, bq, cq))
VELMORA_FORWARD(AvUtil, int, av_usleep, (unsigned usec), (usec))

// av_strerror fills the caller's buffer in every case.
int av_strerror(int errnum, char* errbuf, size_t errbuf_size)
{
    // Written by hand rather than with the forwarding macro, because the unavailable case must
    // also fill the caller's buffer.
    static const auto real = reinterpret_cast<decltype(&av_strerror)>(resolve(AvUtil, "av_strerror"));
    if (real)
        return real(errnum, errbuf, errbuf_size);
    // qstrncpy truncates to errbuf_size and terminates the string, so any buffer of at least one
    // byte gets a valid string.
    if (errbuf && errbuf_size > 0)
        qstrncpy(errbuf, "video libraries not available", errbuf_size);
    return AVERROR(ENOSYS);
}

// libswscale
VELMORA_FORWARD(SwScale, void, sws_freeContext, (struct SwsContext * swsContext), (swsContext))
VELMORA_FORWARD(SwScale, struct SwsContext*, sws_getCachedContext,
                (struct SwsContext * context, int srcW, int srcH, enum AVPixelFormat srcFormat, int dstW, int dstH,
                 enum AVPixelFormat dstFormat, int flags, SwsFilter* srcFilter, SwsFilter* dstFilter,
                 const double* param),
                (context, srcW, srcH, srcFormat, dstW, dstH, dstFormat, flags, srcFilter, dstFilter, param))
VELMORA_FORWARD(SwScale, const int*, sws_getCoefficients, (int colorspace), (colorspace))
VELMORA_FORWARD(SwScale, int, sws_scale,
                (struct SwsContext * c, const uint8_t* const srcSlice[], const int srcStride[], int srcSliceY,
                 int srcSliceH, uint8_t* const dst[], const int dstStride[]),
                (c, srcSlice, srcStride, srcSliceY, srcSliceH, dst, dstStride))
VELMORA_FORWARD(SwScale, int, sws_setColorspaceDetails,
                (struct SwsContext * c, const int inv_table[4], int srcRange, const int table[4], int dstRange,
                 int brightness, int contrast, int saturation),
                (c, inv_table, srcRange, table, dstRange, brightness, contrast, saturation))

// libavcodec
VELMORA_FORWARD(AvCodec, AVPacket*, av_packet_alloc, (void), ())
VELMORA_FORWARD(AvCodec, void, av_packet_free, (AVPacket * *pkt), (pkt))
VELMORA_FORWARD(AvCodec, void, av_packet_unref, (AVPacket * pkt), (pkt))
VELMORA_FORWARD(AvCodec, AVCodecContext*, avcodec_alloc_context3, (const AVCodec* codec), (codec))
VELMORA_FORWARD(AvCodec, enum AVPixelFormat, avcodec_default_get_format,
                (struct AVCodecContext * s, const enum AVPixelFormat* fmt), (s, fmt))
VELMORA_FORWARD(AvCodec, const AVCodec*, avcodec_find_decoder, (enum AVCodecID id), (id))
VELMORA_FORWARD(AvCodec, void, avcodec_flush_buffers, (AVCodecContext * avctx), (avctx))
VELMORA_FORWARD(AvCodec, void, avcodec_free_context, (AVCodecContext * *avctx), (avctx))
VELMORA_FORWARD(AvCodec, const char*, avcodec_get_name, (enum AVCodecID id), (id))
VELMORA_FORWARD(AvCodec, int, avcodec_open2, (AVCodecContext * avctx, const AVCodec* codec, AVDictionary** options),
                (avctx, codec, options))
VELMORA_FORWARD(AvCodec, int, avcodec_parameters_to_context, (AVCodecContext * codec, const AVCodecParameters* par),
                (codec, par))
VELMORA_FORWARD(AvCodec, int, avcodec_receive_frame, (AVCodecContext * avctx, AVFrame* frame), (avctx, frame))
VELMORA_FORWARD(AvCodec, int, avcodec_send_packet, (AVCodecContext * avctx, const AVPacket* avpkt), (avctx, avpkt))

// libavformat
VELMORA_FORWARD(AvFormat, int, av_find_best_stream,
                (AVFormatContext * ic, enum AVMediaType type, int wanted_stream_nb, int related_stream,
                 const AVCodec** decoder_ret, int flags),
                (ic, type, wanted_stream_nb, related_stream, decoder_ret, flags))
VELMORA_FORWARD(AvFormat, const AVInputFormat*, av_find_input_format, (const char* short_name), (short_name))
VELMORA_FORWARD(AvFormat, int, av_read_frame, (AVFormatContext * s, AVPacket* pkt), (s, pkt))
VELMORA_FORWARD(AvFormat, int, av_read_pause, (AVFormatContext * s), (s))
VELMORA_FORWARD(AvFormat, int, av_read_play, (AVFormatContext * s), (s))
VELMORA_FORWARD(AvFormat, AVFormatContext*, avformat_alloc_context, (void), ())
VELMORA_FORWARD(AvFormat, void, avformat_close_input, (AVFormatContext * *s), (s))
VELMORA_FORWARD(AvFormat, int, avformat_find_stream_info, (AVFormatContext * ic, AVDictionary** options), (ic, options))
VELMORA_FORWARD(AvFormat, void, avformat_free_context, (AVFormatContext * s), (s))
VELMORA_FORWARD(AvFormat, int, avformat_network_init, (void), ())
VELMORA_FORWARD(AvFormat, int, avformat_open_input,
                (AVFormatContext * *ps, const char* url, const AVInputFormat* fmt, AVDictionary** options),
                (ps, url, fmt, options))
VELMORA_FORWARD(AvFormat, AVIOContext*, avio_alloc_context,
                (unsigned char* buffer, int buffer_size, int write_flag, void* opaque,
                 int (*read_packet)(void* opaque, uint8_t* buf, int buf_size),
                 int (*write_packet)(void* opaque, uint8_t* buf, int buf_size),
                 int64_t (*seek)(void* opaque, int64_t offset, int whence)),
                (buffer, buffer_size, write_flag, opaque, read_packet, write_packet, seek))
VELMORA_FORWARD(AvFormat, void, avio_context_free, (AVIOContext * *s), (s))

} // extern "C"
