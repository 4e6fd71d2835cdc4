#pragma once

#include <QImage>
#include <QObject>
#include <QString>

#include <functional>

class VideoOutputWidget;

// A player of one video stream, as a video cell uses it. The real player is
// FFmpegPlayer; tests put a fake in its place through setFactory().
//
// Addresses: "rtsp://" and "rtsps://" only; any other is refused with
// error(), before anything is opened.
//
// States: idle, playing (from play() on, while the stream opens and while it
// runs) and paused (playing with pause(true) in force).
// Signals, always on the thread the player lives on:
// - started(): the first picture of a play() call was decoded.
// - stopped(): a started stream ended, whatever the reason: stop(), a new
//   play(), the end of the stream or its loss. Every started() is followed by
//   exactly one stopped(); an open that never started reports no stopped().
// - error(message, failure, reason): an open failed or a running stream
//   broke; the player is idle when it arrives, and stopped() follows for a
//   stream that had started. A stream ends without error() only at the end
//   it announced (a recording of known length); a live stream that the server
//   ends, or that stops sending pictures, is an error. failure says what kind
//   of failure it was (a refused login will be refused again, so whoever
//   plays the address again should wait for new credentials); reason is a few
//   words for a user, without the address; message is the whole story for the
//   log. None holds credentials.
// - positionChanged(ms): the stream time of the shown picture, now and then.
// - imageCaptured(image): the answer to capture().
class MediaPlayer : public QObject
{
    Q_OBJECT
public:
    using Factory = std::function<MediaPlayer*(QObject* parent)>;

    // The kinds of failure error() tells apart.
    enum class Failure {
        Other,        // anything else: an answer other than success, a broken
                      // protocol, an address or a stream that cannot be played
        LoginRefused, // the server refused the login, or asked for one and none was given
        Unreachable,  // no connection to the host (refused, unreachable, unknown, no answer)
        NoPicture,    // connected, but no picture came in time, or none came any more
        Ended,        // a live stream ended by itself, without a stop from this side
    };
    Q_ENUM(Failure)

    explicit MediaPlayer(QObject* parent = nullptr);
    ~MediaPlayer() override;

    // A new player from the installed factory (an FFmpegPlayer by default).
    static MediaPlayer* create(QObject* parent = nullptr);
    // Replaces the factory of create(); an empty factory restores the default.
    static void setFactory(Factory factory);

    // The widget that shows the pictures; the player does not own it. Null
    // detaches the current one.
    virtual void setVideoOutput(VideoOutputWidget* output) = 0;
    virtual VideoOutputWidget* videoOutput() const = 0;

    // True from play() until the stream stops, also while it opens or is paused.
    virtual bool isPlaying() const = 0;
    virtual bool isPaused() const = 0;

public slots:
    // Starts the address, stopping what played before. Returns at once.
    virtual void play(const QString& url) = 0;
    // Stops at once, also while the stream is still opening.
    virtual void stop() = 0;
    // Pauses (true) or resumes (false) a playing stream.
    virtual void pause(bool paused = true) = 0;
    // Emits imageCaptured() later, from the event loop, with the latest decoded
    // picture at the stream's own size; emits nothing when there is none.
    virtual void capture() = 0;

signals:
    void started();
    void stopped();
    void error(const QString& message, MediaPlayer::Failure failure, const QString& reason);
    void positionChanged(qint64 positionMs);
    void imageCaptured(const QImage& image);
};
