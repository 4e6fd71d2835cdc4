/*
 * Makes players through an installable factory, falling back to FFmpegPlayer; a mutex guards the
 * factory between create() and setFactory().
 */
#include "media/mediaplayer.h"

#include "media/ffmpegplayer.h"

#include <QMutex>
#include <QMutexLocker>

namespace {

QMutex& factoryMutex()
{
    static QMutex mutex;
    return mutex;
}

MediaPlayer::Factory& installedFactory()
{
    static MediaPlayer::Factory factory;
    return factory;
}

} // namespace

MediaPlayer::MediaPlayer(QObject* parent)
    : QObject(parent)
{
    // error() crosses threads in queued connections of its users.
    static const int failureType = qRegisterMetaType<MediaPlayer::Failure>("MediaPlayer::Failure");
    Q_UNUSED(failureType)
}

MediaPlayer::~MediaPlayer() = default;

MediaPlayer* MediaPlayer::create(QObject* parent)
{
    // Copies the factory under the lock and calls it unlocked, so a factory may itself call
    // create() or setFactory().
    Factory factory;
    {
        QMutexLocker lock(&factoryMutex());
        factory = installedFactory();
    }
    if (factory)
        return factory(parent);
    return new FFmpegPlayer(parent);
}

void MediaPlayer::setFactory(Factory factory)
{
    QMutexLocker lock(&factoryMutex());
    installedFactory() = std::move(factory);
}
