// VELMORA_TEST_SANITIZE: runs in the sanitizer build as well (AddressSanitizer, UBSan, leaks).
// The RTSP test server's shared mode under a burst: sixteen players connect
// to one shared stream at the same moment, twenty times over, as the decode
// benchmark's rounds do. Every player must get its first picture and the
// server must still run after each burst (it used to abort now and then when
// a PLAY came while another client's set-up of the same stream was under way).

#include "media/ffmpegplayer.h"
#include "media/mediaplayer.h"

#include "rtspserverprocess.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>
#include <vector>

class TestSharedStreamBurst : public QObject
{
    Q_OBJECT

private slots:
    void sixteenClientsAtOnce()
    {
        constexpr int kClients = 16;
        constexpr int kBursts = 20;
        RtspServerProcess server;
        QVERIFY(server.start({QStringLiteral("--shared")}));
        for (int burst = 1; burst <= kBursts; ++burst) {
            std::vector<std::unique_ptr<FFmpegPlayer>> players;
            int started = 0;
            QStringList errors;
            for (int i = 0; i < kClients; ++i) {
                auto player = std::make_unique<FFmpegPlayer>();
                // Generous limits: sixteen starts at once on one busy core.
                player->setTimeouts(30000, 30000);
                connect(player.get(), &MediaPlayer::started, this, [&started] { ++started; });
                connect(player.get(), &MediaPlayer::error, this, [&errors](const QString& text) { errors << text; });
                players.push_back(std::move(player));
            }
            for (auto& player : players)
                player->play(server.url(QStringLiteral("/shared")));
            QTRY_VERIFY2_WITH_TIMEOUT(started + errors.size() == kClients, qPrintable(QStringLiteral(
                                          "burst %1: %2 of %3 players started").arg(burst).arg(started).arg(kClients)),
                                      60000);
            QVERIFY2(errors.isEmpty(), qPrintable(QStringLiteral("burst %1: %2").arg(burst).arg(errors.join("; "))));
            QVERIFY2(server.isRunning(), qPrintable(QStringLiteral("the server ended in burst %1").arg(burst)));
            for (auto& player : players)
                player->stop();
            players.clear();
            QVERIFY(FFmpegPlayer::waitForWorkers(10000));
        }
    }
};

QTEST_GUILESS_MAIN(TestSharedStreamBurst)
#include "tst_sharedstreamburst.moc"
