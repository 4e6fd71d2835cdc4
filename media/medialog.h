#pragma once

#include <QString>

namespace YVN {

// The text with the user-info of every URL in it replaced by "***"
// ("rtsp://admin:secret@10.0.0.5/live" -> "rtsp://***@10.0.0.5/live") and the
// value of every "Authorization:" header replaced by "***". Safe for any log line.
QString MaskUrlCredentials(const QString& text);

// Routes FFmpeg's own log lines through MaskUrlCredentials to Qt's logging:
// errors as warnings (a decoder's errors about single damaged pictures as
// debug messages), warnings as debug messages, quieter levels dropped.
// Safe to call more than once and from any thread; the players call it.
void InstallFFmpegLogHandler();

} // namespace YVN
