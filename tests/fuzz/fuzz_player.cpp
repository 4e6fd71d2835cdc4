// libFuzzer harness: the player against a recorded stream damaged at fuzzed
// offsets, served from loopback by the hostile RTSP server.
//
// The input is a list of 4-byte records: a 24-bit offset (big-endian) and a
// byte to XOR there. Offsets count every byte the server sends on the
// connection (its replies, the session description, the interleaved RTP of
// twelve recorded pictures, then the end of the connection) and wrap at the
// length of an undamaged session, so every input hits something.
//
// Each run must end with error() or stopped(), the worker must be gone soon
// after stop(), and nothing may crash or trip a sanitizer; libFuzzer's
// -rss_limit_mb bounds the memory.
//
// Limits. A watchdog thread holds each step of a run to a limit of its own:
// setting up the server and the player, play() to error() or stopped() and
// back out of the event loop, stop() until the worker is gone, and letting go
// of the server and the player. Being a thread of its own, it also trips
// while the GUI thread is blocked (a capture converting a huge picture, a
// lock). When a limit trips it prints the step, the limit, the time actually
// waited, what the player and the server had reached, and the CPU time the
// process got meanwhile beside the machine's load (a hang burns all of a core
// or nothing; a process starved on a loaded machine gets a small share), then
// aborts: libFuzzer keeps the input as crash-*. The limits catch hangs; they
// do not judge the player's speed: on a slow machine the player's own
// time-outs end a session early with error(), a good ending. The limits nest:
// their sum stays below libFuzzer's -timeout (the harness refuses a shorter
// one), so the harness speaks first, and CTest's limit for the whole run
// (tests/fuzz/CMakeLists.txt) sits above both.
//
// Fuzz with -max_len=256 -len_control=0: an input holds up to 64 records, and
// libFuzzer would otherwise keep to the length of the largest seed (16 bytes,
// four records), growing it only after thousands of runs this harness never
// makes in a short run. The harness refuses to fuzz with less.

#include "hostilertspserver.h"
#include "media/medialibraries.h"
#include "playerwithoutput.h"

#include <QApplication>
#include <QEventLoop>
#include <QMetaEnum>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <sys/resource.h>
#include <sys/stat.h>

namespace {

using Clock = std::chrono::steady_clock;

// The player's own limits for the fuzzed sessions: short, so that a damaged
// session ends soon and many run. On a busy machine they end sessions early
// with error() (no answer or no picture in time), an ending like any other.
// They do not bound the time of a session whose pictures are slow to decode:
// every decoded picture restarts the picture limit, and a picture already
// being decoded finishes first. Damage that announces huge pictures (up to
// the player's 8192x4320) makes every picture slow, the more so with the
// sanitizers and on a busy machine.
constexpr int kOpenTimeoutMs = 2000;
constexpr int kReadTimeoutMs = 1000;
// The player's limits for the undamaged session that measures the length of
// a whole one: long, so that a busy machine still plays it to its end.
constexpr int kReferenceOpenTimeoutMs = 20000;
constexpr int kReferenceReadTimeoutMs = 10000;

// The harness's limits for the steps of one run, at two to three times the
// longest seen beside two busy loops per core (tests/fuzz/CMakeLists.txt has
// the figures): a run of ordinary damage ends within the open time-out, 2 to
// 2.5 s, but one of huge pictures took up to 24 s to its error(), and a
// worker up to 5 s to go after stop() (its threaded decoder finishing the
// pictures it had started); setting up took up to 1.3 s and letting go
// 0.4 s.
constexpr int kSetupLimitMs = 5000;
constexpr int kEndingLimitMs = 60000;
constexpr int kWorkerLimitMs = 15000;
constexpr int kTeardownLimitMs = 5000;
// The undamaged session at start-up, under the long time-outs above.
constexpr int kReferenceEndingLimitMs = 60000;
// libFuzzer's -timeout must leave room for the harness's limits to trip
// first: their sum, and a margin for a watchdog that wakes late on a busy
// machine.
constexpr int kMinUnitTimeoutS = (kSetupLimitMs + kEndingLimitMs + kWorkerLimitMs + kTeardownLimitMs) / 1000 + 10;

constexpr size_t kMaxPatches = 64;
constexpr size_t kRecordBytes = 4;

hostile::Recording recording;
uint64_t sessionBytes = 0;

qint64 msSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

double cpuSeconds()
{
    rusage usage{};
    if (::getrusage(RUSAGE_SELF, &usage) != 0)
        return -1;
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// What the current run reached. The GUI thread writes it as the player's
// signals come; the watchdog reads it when a limit trips.
struct Progress
{
    Clock::time_point played; // play() was called
    qint64 startedMs = -1;
    int positions = 0;
    qint64 lastPositionMs = -1;
    qint64 lastPositionAtMs = -1;
    qint64 capturedMs = -1;
    qint64 endedMs = -1;
    std::string ending; // "stopped()" or "error(kind): reason"
    quint64 framesPresented = 0;
    qint64 loopTurnMs = -1; // the GUI thread last handled an event of the run
    const hostile::Server* server = nullptr; // while it exists
};

std::mutex progressMutex; // guards progress
Progress progress;

void describeProgress(FILE* out)
{
    std::lock_guard<std::mutex> lock(progressMutex);
    const Progress& p = progress;
    if (p.played == Clock::time_point{}) {
        std::fprintf(out, "  player: play() not called yet\n");
    } else {
        std::fprintf(out, "  player (times from play()): ");
        if (p.startedMs < 0)
            std::fprintf(out, "no started()");
        else
            std::fprintf(out, "started() at %lld ms", (long long)p.startedMs);
        std::fprintf(out, ", %llu pictures presented", (unsigned long long)p.framesPresented);
        if (p.positions > 0)
            std::fprintf(out, ", positionChanged() %d times, last %lld ms at %lld ms", p.positions,
                         (long long)p.lastPositionMs, (long long)p.lastPositionAtMs);
        if (p.capturedMs >= 0)
            std::fprintf(out, ", capture answered at %lld ms", (long long)p.capturedMs);
        if (p.endedMs >= 0)
            std::fprintf(out, ", %s at %lld ms", p.ending.c_str(), (long long)p.endedMs);
        else
            std::fprintf(out, ", no error() or stopped()");
        if (p.loopTurnMs < 0)
            std::fprintf(out, "\n  GUI thread: no event of the run handled yet\n");
        else
            std::fprintf(out, "\n  GUI thread: last handled an event at %lld ms\n", (long long)p.loopTurnMs);
    }
    if (p.server) {
        const std::vector<std::string> requests = p.server->requests();
        // Only the method: the request line holds the address.
        std::string last = requests.empty() ? "none" : requests.back().substr(0, requests.back().find(' '));
        const bool ended = p.server->endingTime() != Clock::time_point{};
        std::fprintf(out,
                     "  server: %d connection(s), %zu requests (the last %s), %llu of the %llu bytes of a whole "
                     "session sent, %s\n",
                     p.server->connections(), requests.size(), last.c_str(),
                     (unsigned long long)p.server->bytesSent(), (unsigned long long)sessionBytes,
                     ended ? "all of its pictures sent and the connection closed" : "its pictures not all sent");
    }
}

// One thread for the process: holds each step of a run to its limit.
class Watchdog
{
public:
    Watchdog()
    {
        std::thread([this] { run(); }).detach(); // runs as long as the process
    }

    // From now on `step` must end within limitMs.
    void arm(const char* stepArg, int limitMsArg)
    {
        std::lock_guard<std::mutex> lock(mutex);
        step = stepArg;
        limitMs = limitMsArg;
        since = Clock::now();
        cpuAtStart = cpuSeconds();
        ++generation;
        changed.notify_all();
    }

    // The step ended; returns how long it took in ms.
    qint64 disarm()
    {
        std::lock_guard<std::mutex> lock(mutex);
        step = nullptr;
        ++generation;
        changed.notify_all();
        return msSince(since);
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            if (!step) {
                changed.wait(lock);
                continue;
            }
            const uint64_t armed = generation;
            if (changed.wait_until(lock, since + std::chrono::milliseconds(limitMs),
                                   [&] { return generation != armed; }))
                continue;
            trip();
        }
    }

    [[noreturn]] void trip()
    {
        const qint64 waited = msSince(since);
        const double cpu = cpuSeconds() - cpuAtStart;
        double load = -1;
        if (::getloadavg(&load, 1) != 1)
            load = -1;
        std::fprintf(stderr, "fuzz_player: limit tripped: %s within %d ms (waited %lld ms)\n", step, limitMs,
                     (long long)waited);
        describeProgress(stderr);
        std::fprintf(stderr,
                     "  process: %.2f s of CPU time in the %.2f s waited (all its threads); load average %.1f on "
                     "%u cores\n",
                     cpu, waited / 1000.0, load, std::thread::hardware_concurrency());
        std::fflush(stderr);
        std::abort();
    }

    std::mutex mutex; // guards all below
    std::condition_variable changed;
    const char* step = nullptr;
    int limitMs = 0;
    Clock::time_point since;
    double cpuAtStart = 0;
    uint64_t generation = 0;
};

Watchdog* watchdog = nullptr; // made in LLVMFuzzerInitialize, lives as long as the process

// The longest of each step over all runs, printed at exit: how close the
// runs came to the limits.
struct Longest
{
    int runs = 0;
    qint64 run = 0;
    qint64 setup = 0;
    qint64 ending = 0;
    qint64 worker = 0;
    qint64 teardown = 0;
} longest;

void printLongest()
{
    std::fprintf(stderr,
                 "fuzz_player: %d runs; the longest took %lld ms; longest steps: setting up %lld ms (limit %d), "
                 "play() to error() or stopped() %lld ms (limit %d), stop() to no worker %lld ms (limit %d), letting "
                 "go %lld ms (limit %d)\n",
                 longest.runs, (long long)longest.run, (long long)longest.setup, kSetupLimitMs,
                 (long long)longest.ending, kEndingLimitMs, (long long)longest.worker, kWorkerLimitMs,
                 (long long)longest.teardown, kTeardownLimitMs);
}

struct Limits
{
    int openTimeoutMs;
    int readTimeoutMs;
    int endingLimitMs;
};

// Plays one damaged session; returns the bytes the server sent, and in
// `whole` whether it sent all of its pictures and closed.
uint64_t playOnce(std::vector<std::pair<uint32_t, uint8_t>> patches, const Limits& limits, bool* whole = nullptr)
{
    const Clock::time_point begin = Clock::now();
    {
        std::lock_guard<std::mutex> lock(progressMutex);
        progress = Progress{};
    }
    watchdog->arm("setting up the server and the player", kSetupLimitMs);
    hostile::Script script;
    script.recording = recording;
    script.user = "admin";
    script.password = "fuzz";
    script.frames = 12;
    script.ending = hostile::Ending::Close;
    script.paced = false;
    script.patches = std::move(patches);
    auto server = std::make_unique<hostile::Server>(script);
    if (!server->start()) {
        std::fprintf(stderr, "fuzz_player: the server cannot listen on loopback\n");
        std::abort();
    }

    auto t = std::make_unique<PlayerWithOutput>(QSize(64, 36));
    FFmpegPlayer& player = t->player;
    player.setTimeouts(limits.openTimeoutMs, limits.readTimeoutMs);
    {
        std::lock_guard<std::mutex> lock(progressMutex);
        progress.server = server.get();
    }
    QEventLoop loop;
    // Every note comes from an event the GUI thread handled.
    auto note = [&t](auto change) {
        const quint64 presented = t->output.framesPresented();
        std::lock_guard<std::mutex> lock(progressMutex);
        const qint64 now = msSince(progress.played);
        progress.loopTurnMs = now;
        progress.framesPresented = presented;
        change(progress, now);
    };
    QObject::connect(&player, &MediaPlayer::started, [&] {
        note([](Progress& p, qint64 now) { p.startedMs = now; });
        // A capture converts a whole picture at the stream's own size.
        player.capture();
    });
    QObject::connect(&player, &MediaPlayer::positionChanged, [&](qint64 position) {
        note([position](Progress& p, qint64 now) {
            ++p.positions;
            p.lastPositionMs = position;
            p.lastPositionAtMs = now;
        });
    });
    QObject::connect(&player, &MediaPlayer::imageCaptured,
                     [&] { note([](Progress& p, qint64 now) { p.capturedMs = now; }); });
    QObject::connect(&player, &MediaPlayer::error,
                     [&](const QString&, MediaPlayer::Failure failure, const QString& reason) {
                         const char* kind = QMetaEnum::fromType<MediaPlayer::Failure>().valueToKey(int(failure));
                         const std::string ending = std::string("error(") + (kind ? kind : "?")
                                                    + "): " + reason.toStdString();
                         note([&ending](Progress& p, qint64 now) {
                             p.endedMs = now;
                             p.ending = ending;
                         });
                         loop.quit();
                     });
    QObject::connect(&player, &MediaPlayer::stopped, [&] {
        note([](Progress& p, qint64 now) {
            if (p.endedMs < 0) {
                p.endedMs = now;
                p.ending = "stopped()";
            }
        });
        loop.quit();
    });
    // Tells, when a limit trips, whether the GUI thread still turns.
    QTimer turns;
    QObject::connect(&turns, &QTimer::timeout, [&] { note([](Progress&, qint64) {}); });
    turns.start(50);
    const qint64 setupMs = watchdog->disarm();

    // No limit of its own here: the watchdog ends a run that takes too long.
    watchdog->arm("play() to error() or stopped() and out of the event loop", limits.endingLimitMs);
    {
        std::lock_guard<std::mutex> lock(progressMutex);
        progress.played = Clock::now();
    }
    player.play(QString::fromStdString(server->url("/fuzz")));
    loop.exec();
    const qint64 endingMs = watchdog->disarm();

    watchdog->arm("stop() until the worker is gone", kWorkerLimitMs);
    player.stop();
    while (!FFmpegPlayer::waitForWorkers(1000)) {
    }
    const qint64 workerMs = watchdog->disarm();

    watchdog->arm("letting go of the server and the player", kTeardownLimitMs);
    turns.stop();
    const uint64_t sent = server->bytesSent();
    if (whole)
        *whole = server->endingTime() != Clock::time_point{};
    {
        std::lock_guard<std::mutex> lock(progressMutex);
        progress.server = nullptr;
    }
    server.reset();
    t.reset();
    QCoreApplication::processEvents();
    const qint64 teardownMs = watchdog->disarm();

    ++longest.runs;
    longest.run = qMax(longest.run, msSince(begin));
    longest.setup = qMax(longest.setup, setupMs);
    longest.ending = qMax(longest.ending, endingMs);
    longest.worker = qMax(longest.worker, workerMs);
    longest.teardown = qMax(longest.teardown, teardownMs);
    return sent;
}

// True when libFuzzer will hand over inputs as long as a played stream
// takes: -max_len of all the records, without a slow growth towards it; also
// when it only runs the given input files (a finding, say).
bool inputLimitFits(int argc, char** argv)
{
    long maxLen = 0;
    long lenControl = -1;
    bool directories = false;
    bool files = false;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (std::strncmp(argument, "-max_len=", 9) == 0) {
            maxLen = std::strtol(argument + 9, nullptr, 10);
        } else if (std::strncmp(argument, "-len_control=", 13) == 0) {
            lenControl = std::strtol(argument + 13, nullptr, 10);
        } else if (argument[0] != '-') {
            struct stat info;
            if (::stat(argument, &info) == 0 && S_ISDIR(info.st_mode))
                directories = true;
            else
                files = true;
        }
    }
    if (files && !directories)
        return true; // only runs the given inputs: it makes none
    return maxLen >= long(kMaxPatches * kRecordBytes) && lenControl == 0;
}

// True unless -timeout is so short that libFuzzer's alarm could cut a run
// before the harness's own limits say what went wrong (libFuzzer's default
// is 1200 s; 0 switches it off).
bool unitTimeoutFits(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "-timeout=", 9) == 0) {
            const long seconds = std::strtol(argv[i] + 9, nullptr, 10);
            if (seconds > 0 && seconds < kMinUnitTimeoutS)
                return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    if (!inputLimitFits(*argc, *argv)) {
        std::fprintf(stderr,
                     "fuzz_player: fuzz with -max_len=%zu -len_control=0 (an input holds up to %zu records of %zu "
                     "bytes)\n",
                     kMaxPatches * kRecordBytes, kMaxPatches, kRecordBytes);
        std::exit(1);
    }
    if (!unitTimeoutFits(*argc, *argv)) {
        std::fprintf(stderr, "fuzz_player: fuzz with -timeout=%d or more (the harness's own limits come first)\n",
                     kMinUnitTimeoutS);
        std::exit(1);
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "velmora.*.debug=false");
    static int appArgc = 1;
    static char* appArgv[] = {(*argv)[0], nullptr};
    new QApplication(appArgc, appArgv); // lives as long as the process
    watchdog = new Watchdog;            // likewise
    recording = hostile::loadRecording(VELMORA_SOURCE_DIR "/tests/media/data/testsrc-320x240.h264");
    if (!recording) {
        std::fprintf(stderr, "fuzz_player: the recorded test stream is missing\n");
        std::exit(1);
    }
    // Loaded now, not by the first session's worker, inside its open time-out.
    QString problem;
    if (!YVN::MediaLibrariesAvailable(&problem)) {
        std::fprintf(stderr, "fuzz_player: the video libraries cannot be loaded: %s\n", qPrintable(problem));
        std::exit(1);
    }
    bool whole = false;
    sessionBytes = playOnce({}, {kReferenceOpenTimeoutMs, kReferenceReadTimeoutMs, kReferenceEndingLimitMs}, &whole);
    if (!whole || sessionBytes == 0) {
        std::fprintf(stderr, "fuzz_player: the undamaged session did not play to its end (%llu bytes sent)\n",
                     (unsigned long long)sessionBytes);
        describeProgress(stderr);
        std::exit(1);
    }
    std::atexit(printLongest);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::pair<uint32_t, uint8_t>> patches;
    for (size_t i = 0; i + kRecordBytes <= size && patches.size() < kMaxPatches; i += kRecordBytes) {
        const uint32_t offset = (uint32_t(data[i]) << 16) | (uint32_t(data[i + 1]) << 8) | data[i + 2];
        const uint8_t value = data[i + 3] ? data[i + 3] : 0x01;
        patches.emplace_back(uint32_t(offset % sessionBytes), value);
    }
    playOnce(std::move(patches), {kOpenTimeoutMs, kReadTimeoutMs, kEndingLimitMs});
    return 0;
}
