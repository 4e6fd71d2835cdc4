#pragma once

#include "media/ffmpegplayer.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVector>

// Serves the new pictures of all players on the GUI thread in batches. The
// first picture after a quiet spell wakes it at once; while pictures keep
// coming it looks at every player again after half the shortest picture
// interval among them (20 ms for 25 pictures a second, 10 ms at most for
// faster or unknown rates), so that every picture is shown before the next
// one of its stream comes, and sixteen streams of 25 pictures a second cost
// about fifty wake-ups and repaints a second instead of four hundred.
//
// Threads: the GUI thread, but for wake(), which any thread calls (the
// workers, for each new picture). One pump serves every player; it is made
// by the first play() and owned by the application object. It holds weak
// pointers to the players and owns none: a player adds itself in play() and
// takes itself out when its session ends. For each player with a new picture
// it calls FFmpegPlayer::takePicture(), which shows it and emits started()
// and positionChanged().
class FramePump : public QObject
{
public:
    // GUI thread.
    static FramePump* instance();
    static FramePump* existing() { return pump; }

    void add(FFmpegPlayer* player)
    {
        if (!players.contains(player))
            players.append(player);
    }
    void remove(FFmpegPlayer* player) { players.removeAll(player); }

    // Any thread: some player has a new picture.
    static void wake();

private:
    explicit FramePump(QObject* parent);

    void serve();
    int tick() const;
    bool serveAll();

    static QPointer<FramePump> pump;
    QVector<QPointer<FFmpegPlayer>> players;
    QTimer timer;
};
