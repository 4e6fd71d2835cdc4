/*
 * Supplies the process's one worker registry and, at exit, aborts every registered session, then
 * waits briefly for all of them to leave.
 */
#include "media/workerregistry_p.h"

#include "media/streamsession_p.h"

#include <chrono>

WorkerRegistry& registry()
{
    // Never destroyed: detached workers may still leave it during exit.
    static auto* instance = new WorkerRegistry;
    return *instance;
}

void abortAllWorkers()
{
    WorkerRegistry& r = registry();
    std::unique_lock<std::mutex> lock(r.mutex);
    for (StreamSession* s : r.sessions) {
        std::lock_guard<std::mutex> sessionLock(s->mutex);
        s->owner = nullptr;
        s->abort.set();
    }
    // The wait releases the registry lock so workers can take themselves out of the set, and it
    // gives up after three seconds.
    r.idle.wait_for(lock, std::chrono::seconds(3), [&r] { return r.sessions.empty(); });
}
