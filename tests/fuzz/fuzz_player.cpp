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

#include "hostilertspserver.h"
#include "playerwithoutput.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

constexpr int kOpenTimeoutMs = 2000;
constexpr int kReadTimeoutMs = 1000;
// Generous: a damaged reply may make the player wait out its open limit, and
// the sanitizers slow everything down.
constexpr int kEndingLimitMs = 15000;
constexpr int kWorkerLimitMs = 5000;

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

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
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
    for (size_t i = 0; i + 4 <= size && patches.size() < 64; i += 4) {
        const uint32_t offset = (uint32_t(data[i]) << 16) | (uint32_t(data[i + 1]) << 8) | data[i + 2];
        const uint8_t value = data[i + 3] ? data[i + 3] : 0x01;
        patches.emplace_back(uint32_t(offset % sessionBytes), value);
    }
    playOnce(std::move(patches));
    return 0;
}
