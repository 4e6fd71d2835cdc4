#include "media/framepump_p.h"

#include "media/streamsession_p.h"

#include <QCoreApplication>

#include <atomic>

namespace {

// The pump's tick: half the shortest picture interval of the players it
// serves, within these bounds; the shortest where a player's interval is not
// known (pictures without timestamps, or none yet).
constexpr int kPumpShortestMs = 10;
constexpr int kPumpLongestMs = 20;
std::atomic<bool> pumpArmed{false};

} // namespace

QPointer<FramePump> FramePump::pump;

FramePump* FramePump::instance()
{
    if (!pump)
        pump = new FramePump(QCoreApplication::instance());
    return pump;
}

void FramePump::wake()
{
    if (pumpArmed.exchange(true))
        return;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        pumpArmed = false;
        return;
    }
    QMetaObject::invokeMethod(app, [] { instance()->serve(); }, Qt::QueuedConnection);
}

FramePump::FramePump(QObject* parent)
    : QObject(parent)
{
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, this, &FramePump::serve);
}

void FramePump::serve()
{
    if (!serveAll()) {
        // Quiet: the next picture wakes the pump again. Look once more,
        // for a picture that came while the pump still counted as awake.
        pumpArmed = false;
        if (!serveAll())
            return;
        pumpArmed = true;
    }
    if (!timer.isActive())
        timer.start(tick());
}

int FramePump::tick() const
{
    int shortest = kPumpLongestMs;
    for (const QPointer<FFmpegPlayer>& player : players) {
        if (!player || !player->session)
            continue;
        const int interval = player->session->pictureIntervalMs.load(std::memory_order_relaxed);
        shortest = qMin(shortest, interval > 0 ? qMax(kPumpShortestMs, interval / 2) : kPumpShortestMs);
    }
    return shortest;
}

bool FramePump::serveAll()
{
    bool served = false;
    const QVector<QPointer<FFmpegPlayer>> current = players; // slots may add or remove players
    for (const QPointer<FFmpegPlayer>& player : current) {
        if (player && player->takePicture())
            served = true;
    }
    return served;
}
