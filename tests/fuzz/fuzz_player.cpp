// libFuzzer harness: the player against a recorded stream damaged at fuzzed
// offsets, served from loopback by the hostile RTSP server.
//
// The input is a list of 4-byte records: a 24-bit offset (big-endian) and a
// byte to XOR there. Offsets count every byte the server sends on the
// connection (its replies, the session description, the interleaved RTP of
// twelve recorded pictures, then the end of the connection) and wrap at the
// length of an undamaged session, so every input hits something.
//
// Each run must end with error() or stopped() within its time limit, the
// worker must be gone soon after stop(), and nothing may crash or trip a
// sanitizer; libFuzzer's -rss_limit_mb bounds the memory.
//
// Fuzz with -max_len=256 -len_control=0: an input holds up to 64 records, and
// libFuzzer would otherwise keep to the length of the largest seed (16 bytes,
// four records), growing it only after thousands of runs this harness never
// makes in a short run. The harness refuses to fuzz with less.

#include "hostilertspserver.h"
#include "playerwithoutput.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <sys/stat.h>

namespace {

constexpr int kOpenTimeoutMs = 2000;
constexpr int kReadTimeoutMs = 1000;
// Generous: a damaged reply may make the player wait out its open limit, and
// the sanitizers slow everything down.
constexpr int kEndingLimitMs = 15000;
constexpr int kWorkerLimitMs = 5000;
constexpr size_t kMaxPatches = 64;
constexpr size_t kRecordBytes = 4;

hostile::Recording recording;
uint64_t sessionBytes = 0;

// Plays one damaged session; returns the bytes the server sent.
uint64_t playOnce(std::vector<std::pair<uint32_t, uint8_t>> patches)
{
    hostile::Script script;
    script.recording = recording;
    script.user = "admin";
    script.password = "fuzz";
    script.frames = 12;
    script.ending = hostile::Ending::Close;
    script.paced = false;
    script.patches = std::move(patches);
    hostile::Server server(script);
    if (!server.start()) {
        std::fprintf(stderr, "fuzz_player: the server cannot listen\n");
        std::abort();
    }

    PlayerWithOutput t(QSize(64, 36));
    FFmpegPlayer& player = t.player;
    player.setTimeouts(kOpenTimeoutMs, kReadTimeoutMs);
    bool ended = false;
    QObject::connect(&player, &MediaPlayer::error, [&ended] { ended = true; });
    QObject::connect(&player, &MediaPlayer::stopped, [&ended] { ended = true; });
    // A capture converts a whole picture at the stream's own size.
    QObject::connect(&player, &MediaPlayer::started, &player, &MediaPlayer::capture);
    player.play(QString::fromStdString(server.url("/fuzz")));

    QElapsedTimer clock;
    clock.start();
    while (!ended && clock.elapsed() < kEndingLimitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!ended) {
        std::fprintf(stderr, "fuzz_player: no error() or stopped() within %d ms\n", kEndingLimitMs);
        std::abort();
    }
    player.stop();
    if (!FFmpegPlayer::waitForWorkers(kWorkerLimitMs)) {
        std::fprintf(stderr, "fuzz_player: the worker still runs %d ms after stop()\n", kWorkerLimitMs);
        std::abort();
    }
    QCoreApplication::processEvents();
    return server.bytesSent();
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
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "velmora.*.debug=false");
    static int appArgc = 1;
    static char* appArgv[] = {(*argv)[0], nullptr};
    (void)argc;
    new QApplication(appArgc, appArgv); // lives as long as the process
    recording = hostile::loadRecording(VELMORA_SOURCE_DIR "/tests/media/data/testsrc-320x240.h264");
    if (!recording) {
        std::fprintf(stderr, "fuzz_player: the recorded test stream is missing\n");
        std::abort();
    }
    sessionBytes = playOnce({});
    if (sessionBytes == 0)
        std::abort();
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
    playOnce(std::move(patches));
    return 0;
}
