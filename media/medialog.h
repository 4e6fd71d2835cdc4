#pragma once

#include "core/logging.h"

namespace YVN {

// Routes FFmpeg's own log lines through YVN::MaskUrlCredentials to Qt's logging:
// errors as warnings (a decoder's errors about single damaged pictures as
// debug messages), warnings as debug messages, quieter levels dropped.
// Safe to call more than once and from any thread; the players call it.
void InstallFFmpegLogHandler();

} // namespace YVN
