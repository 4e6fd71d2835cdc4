#pragma once

#include <condition_variable>
#include <mutex>
#include <set>

class StreamSession;

// Every session whose worker thread still runs, for the whole process: the
// players' worker count (FFmpegPlayer::activeWorkers(), waitForWorkers()) and
// the exit routine. Any thread; the mutex guards the set, and `idle` is told
// whenever a session leaves it.
//
// What follows what: play() enters a session before it starts the worker's
// thread (and takes it out again when no thread could be started); the thread
// takes it out as its last step but one, just before it lets go of the
// session (runWorker()). The set holds plain pointers and owns nothing: an
// entry is alive as long as it is in the set.
struct WorkerRegistry
{
    std::mutex mutex;
    std::condition_variable idle;
    std::set<StreamSession*> sessions;
};

// The one registry of the process.
WorkerRegistry& registry();

// Runs while the application object goes away: tells every worker to end
// and gives them a moment, so none is left inside FFmpeg at exit. It reaches
// sessions only through the registry, and a worker leaves the registry before
// it lets go of its session, so every session it sees is alive.
// The first player registers it with qAddPostRoutine().
void abortAllWorkers();
