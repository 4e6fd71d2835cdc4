#pragma once

// A MediaPlayer for tests: it records what it is asked to do and reports
// started() and stopped() only when the test says so. Like the real player,
// capture() answers later, from the event loop.
//
//   MediaPlayer::setFactory([](QObject* parent) { return new FakeMediaPlayer(parent); });
//   ... build the object under test, which calls MediaPlayer::create() ...
//   auto* fake = static_cast<FakeMediaPlayer*>(player);
//   fake->finishOpen();        // started()
//   fake->breakStream();       // stopped(), as when a camera goes away
//   MediaPlayer::setFactory({});

#include "media/mediaplayer.h"
#include "media/videooutputwidget.h"

#include <QImage>
#include <QPointer>
#include <QStringList>

class FakeMediaPlayer : public MediaPlayer
{
public:
    explicit FakeMediaPlayer(QObject* parent = nullptr)
        : MediaPlayer(parent)
    {
    }

    void setVideoOutput(VideoOutputWidget* outputArg) override { output = outputArg; }
    VideoOutputWidget* videoOutput() const override { return output; }
    bool isPlaying() const override { return playing; }
    bool isPaused() const override { return playing && paused; }

    void play(const QString& url) override
    {
        if (playing)
            stop();
        playedUrls << url;
        currentUrl = url;
        playing = true;
        opened = false;
        paused = false;
    }

    void stop() override
    {
        ++stopCalls;
        if (!playing)
            return;
        const bool wasOpened = opened;
        playing = false;
        opened = false;
        paused = false;
        if (wasOpened)
            emit stopped();
    }

    void pause(bool pausedArg = true) override
    {
        pauseCalls << pausedArg;
        if (playing)
            paused = pausedArg;
    }

    void capture() override
    {
        ++captureCalls;
        if (!playing || !opened || picture.isNull())
            return;
        const QImage image = picture;
        QMetaObject::invokeMethod(this, [this, image] { emit imageCaptured(image); }, Qt::QueuedConnection);
    }

    // The open succeeds: started(), and the picture (if any) goes to the output.
    void finishOpen()
    {
        if (!playing || opened)
            return;
        opened = true;
        if (output && !picture.isNull()) {
            QImage shown = picture;
            output->presentFrame(shown, picture.size());
        }
        emit started();
    }

    // The open fails: the player goes idle and reports an error, no stopped().
    void failOpen(Failure failure = Failure::Other, const QString& reason = QStringLiteral("cannot open"))
    {
        if (!playing || opened)
            return;
        playing = false;
        emit error(QStringLiteral("cannot open: ") + reason, failure, reason);
    }

    // A running stream ends or breaks.
    void breakStream(Failure failure = Failure::Other, const QString& reason = QStringLiteral("stream broke"))
    {
        if (!playing || !opened)
            return;
        playing = false;
        opened = false;
        paused = false;
        emit error(reason, failure, reason);
        emit stopped();
    }

    QStringList playedUrls;
    QString currentUrl;
    QList<bool> pauseCalls;
    int stopCalls = 0;
    int captureCalls = 0;
    QImage picture = defaultPicture(); // what capture() answers and the output shows

private:
    static QImage defaultPicture()
    {
        QImage image(QSize(640, 360), QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        return image;
    }

    QPointer<VideoOutputWidget> output;
    bool playing = false;
    bool opened = false;
    bool paused = false;
};
