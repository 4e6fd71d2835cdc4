#pragma once

#include <memory>

class StreamSession;

// The body of one session's worker thread, which play() starts detached,
// named "velmora-video". It opens the address, reads, decodes and converts
// the pictures to the output's size and hands them over through the session,
// waking the frame pump for each new one; pause, abort and the deadlines
// reach it through the session only.
//
// Ownership: the thread owns everything FFmpeg holds for the stream (input,
// decoder, RTSP client, converter and its buffers) and frees it before it
// returns; it shares only the session. It tells how the stream ended (a
// failed open, a break, the end of the stream) with a queued call of the
// owner's FFmpegPlayer::onFinished(), only while the owner still holds the
// session. Its last two steps, in this order: out of the worker registry,
// then let go of the session.
void runWorker(std::shared_ptr<StreamSession> session);
