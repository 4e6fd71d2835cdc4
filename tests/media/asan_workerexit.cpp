// At exit a player's worker may still be ending while the exit routine tells
// every worker to stop: the routine must never reach a session its worker has
// already let go of. Built with AddressSanitizer, over a copy of the player
// whose workers pause between their last two steps (leaving the registry and
// letting go of the session), so that the exit routine runs inside that pause.
// In the wrong order the routine writes to freed memory and the sanitizer
// ends the process.

#include "media/ffmpegplayer.h"

#include "hostilertspserver.h"

#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

#include <memory>

class WorkerExitTest : public QObject
{
    Q_OBJECT

private slots:
    void exitRoutineMeetsNoReleasedSession()
    {
        QStandardPaths::setTestModeEnabled(true);
        hostile::Script script;
        script.recording = hostile::loadRecording(VELMORA_SOURCE_DIR "/tests/media/data/testsrc-320x240.h264");
        QVERIFY(script.recording);
        server = std::make_unique<hostile::Server>(script);
        QVERIFY(server->start());

        auto* player = new FFmpegPlayer;
        QSignalSpy started(player, &MediaPlayer::started);
        player->play(QString::fromStdString(server->url("/live")));
        QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, 20000);
        // The worker now holds the last reference to its session. Its last
        // act with the stream is the TEARDOWN the server records; right after
        // it come the two steps, with the pause between them.
        delete player;
        auto tornDown = [this] {
            for (const std::string& request : server->requests()) {
                if (request.rfind("TEARDOWN ", 0) == 0)
                    return true;
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(tornDown(), 20000);
        // Returning ends the application object, which runs the exit routine
        // while the worker still pauses.
    }

private:
    std::unique_ptr<hostile::Server> server; // serves until the process ends
};

QTEST_MAIN(WorkerExitTest)
#include "asan_workerexit.moc"
