/*
 * Turns FFmpeg's log output into whole lines for Qt's lcMedia category. logCallback keeps only
 * warnings and errors, collects the pieces of a line per thread and passes each finished line to
 * forwardLine. forwardLine counts a run of identical lines as one, masks credentials and picks
 * warning or debug by level and source. InstallFFmpegLogHandler sets the callback once.
 */
#include "media/medialog.h"

#include <QByteArray>
#include <QDebug>

#include <cstdarg>
#include <cstdio>
#include <mutex>

extern "C" {
#include <libavutil/log.h>
}

namespace YVN {

namespace {

// FFmpeg may log one line in several calls; each thread collects its pieces
// until the line ends.
thread_local QByteArray pendingLine;
thread_local int pendingLevel = AV_LOG_QUIET;
thread_local bool pendingFromCodec = false;
// A repeat only bumps repeatCount; the count is logged just before the next different line.
thread_local QByteArray lastLine;
thread_local int repeatCount = 0;

void forwardLine(int level, bool fromCodec, const QByteArray& line)
{
    if (line == lastLine) {
        ++repeatCount;
        return;
    }
    if (repeatCount > 0) {
        qCDebug(lcMedia).noquote() << "FFmpeg: last message repeated" << repeatCount << "times";
        repeatCount = 0;
    }
    lastLine = line;
    const QString masked = MaskUrlCredentials(QString::fromUtf8(line));
    // A decoder's errors are about single damaged pictures, which a network
    // stream has now and then; the player reports a stream that fails.
    if (level <= AV_LOG_ERROR && !fromCodec)
        qCWarning(lcMedia).noquote() << "FFmpeg, ERROR:" << masked;
    else
        qCDebug(lcMedia).noquote() << "FFmpeg:" << masked;
}

bool isCodecContext(void* avcl)
{
    if (!avcl)
        return false;
    // Reads the AVClass pointer that FFmpeg keeps as the first member of a logging context.
    const AVClass* avClass = *static_cast<const AVClass* const*>(avcl);
    if (!avClass)
        return false;
    // get_category, when present, gives the context's category at run time; otherwise the fixed
    // one applies.
    const AVClassCategory category = avClass->get_category ? avClass->get_category(avcl) : avClass->category;
    return category == AV_CLASS_CATEGORY_DECODER || category == AV_CLASS_CATEGORY_ENCODER;
}

void logCallback(void* avcl, int level, const char* format, va_list args)
{
    if (level > AV_LOG_WARNING)
        return;
    char buffer[1024];
    // Asks for the context prefix only on a line's first piece, so it appears once.
    int printPrefix = pendingLine.isEmpty() ? 1 : 0;
    va_list copy;
    // Formats from a copy, leaving args untouched.
    va_copy(copy, args);
    av_log_format_line2(avcl, level, format, copy, buffer, sizeof(buffer), &printPrefix);
    va_end(copy);
    if (pendingLine.isEmpty()) {
        pendingLevel = level;
        pendingFromCodec = isCodecContext(avcl);
    } else {
        // The line keeps its most severe piece's level, the lowest number.
        pendingLevel = qMin(pendingLevel, level);
    }
    pendingLine += buffer;
    // A line with no newline is still sent once it reaches 4096 bytes.
    if (!pendingLine.endsWith('\n') && pendingLine.size() < 4096)
        return;
    QByteArray line = pendingLine.trimmed();
    pendingLine.clear();
    if (!line.isEmpty())
        forwardLine(pendingLevel, pendingFromCodec, line);
}

} // namespace

void InstallFFmpegLogHandler()
{
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(logCallback); });
}

} // namespace YVN
