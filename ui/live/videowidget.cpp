/*
 * A single grid cell that shows one live or recorded stream through a MediaPlayer, with a button
 * bar for PTZ, snapshot, substream choice, full-screen copy and clear. SetLiveVideoSource and
 * SetPlaybackVideoSource look up login, host and profiles through synchronous signals and store
 * the address to play in streamUrl. A non-empty streamUrl means a stream is waiting to be played.
 * A repeating timer starts that stream only while the cell is visible and no retry wait is
 * running, and stops playback while the cell is hidden. slot_started clears the waiting address;
 * onPlayerError may restore it and set a backoff in timer ticks. Drops on the cell become bindings
 * or signals for the grid. Full-screen copies are separate top-level cells, tracked by QPointer
 * and closed with the device or deleted with the cell.
 */
#include "ui/live/videowidget.h"
#include "core/logging.h"

#include "core/stylesheet.h"
#include "core/utilities.h"
#include "media/medialog.h"
#include "media/mediaplayer.h"
#include "media/videooutputwidget.h"
#include "ui/common/elidinglabel.h"
#include "ui/common/lazyiconengine.h"
#include "ui/live/dragpayloads.h"
#include "ui/live/ptzcontrolswidget.h"
#include "ui/live/ptzcontroller.h"
#include "ui/live/radioselectwidget.h"
#include "ui/live/waitingspinnerwidget.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHash>
#include <QIcon>
#include <QKeyEvent>
#include <QLocale>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyleOption>
#include <QTime>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The buttons' icons, read once: every cell of every grid shows the same
// embedded pictures, and reading them is most of what a new cell costs.
QIcon iconFromFiles(const QStringList& files, QIcon::State state)
{
    // One cache for the whole process. The key joins the file names and the state's number with
    // '|', so the same files with a different state get their own entry.
    static QHash<QString, QIcon> icons;
    const QString key = files.join(QLatin1Char('|')) + QLatin1Char('|') + QString::number(int(state));
    auto found = icons.constFind(key);
    if (found != icons.constEnd())
        return found.value();
    // Built only on a cache miss; every later cell with the same key reuses the stored icon.
    const QIcon icon = LazyIconEngine::fromFiles(files, QIcon::Normal, state);
    icons.insert(key, icon);
    return icon;
}

// "(hh:mm:ss) " in front of the drop log lines.
QString timeStamp()
{
    return "(" + QTime::currentTime().toString("hh:mm:ss") + ") ";
}

} // namespace

// A new cell starts on substream 1, the second profile.
VideoWidget::VideoWidget(QString streamUrlArg, int gridIndexArg, QWidget* parent)
    : QWidget(parent)
    , substreamIndex(1)
    , gridIndex(gridIndexArg)
    , ipAddress(QStringLiteral(""))
    , port(0)
    , streamUrl(streamUrlArg)
{
    mainLayout = new QVBoxLayout();
    buttonClear = new QPushButton();
    buttonFullscreen = new QPushButton();
    buttonSettings = new QPushButton();
    buttonSnapshot = new QPushButton();
    buttonPtz = new QPushButton();
    buttonBar = new QHBoxLayout();

    // The PTZ pad is a child of the cell; SetToggleButton ties it to the PTZ button.
    ptzControls = new PTZControlsWidget(this);
    ptzControls->SetToggleButton(buttonPtz);
    ptzController = new PTZController(this);
    ptzControls->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    connect(ptzControls, &PTZControlsWidget::signal_ptzZoomIn, this, &VideoWidget::slot_ptzZoomIn);
    connect(ptzControls, &PTZControlsWidget::signal_ptzZoomOut, this, &VideoWidget::slot_ptzZoomOut);
    connect(ptzControls, &PTZControlsWidget::signal_ptzMove, this, &VideoWidget::slot_ptzMove);
    connect(buttonClear, &QPushButton::clicked, this, &VideoWidget::slot_button_clear);
    // The stream chooser is made when it is first needed (GetStreamSelector()).

    setStyleSheet("background-color: " + YVN::StyleSheetColor("color_primary") + ";");

    buttonPtz->setToolTip("Toggle PTZ Controls");
    // Made once, as the other buttons' icons (iconFromFiles).
    static const QIcon ptzIcon = [] {
        QIcon icon;
        icon.addFile(":images/icons/ptz-controls", QSize(), QIcon::Normal, QIcon::On);
        icon.addFile(":images/icons/ptz-controls-pushed", QSize(), QIcon::Normal, QIcon::Off);
        return icon;
    }();
    buttonPtz->setIcon(ptzIcon);
    connect(buttonPtz, &QPushButton::clicked, this, &VideoWidget::slot_button_ptz);

    buttonSnapshot->setToolTip("Save a snapshot image from the live video");
    buttonSnapshot->setIcon(iconFromFiles({":images/icons/vid-pic-active@2x", ":images/icons/vid-pic-active"},
                                          QIcon::On));
    connect(buttonSnapshot, &QPushButton::clicked, this, &VideoWidget::slot_button_snapshot);

    buttonSettings->setToolTip("Select Main or Substream for live video");
    buttonSettings->setIcon(iconFromFiles({":images/sized/16/gear2-white", ":images/sized/32/gear2-white",
                                           ":images/sized/64/gear2-white"},
                                          QIcon::On));
    connect(buttonSettings, &QPushButton::clicked, this, &VideoWidget::slot_button_settings);

    buttonFullscreen->setToolTip("Toggle fullscreen");
    buttonFullscreen->setIcon(iconFromFiles({":images/icons/full-screen-on-blue"}, QIcon::On));
    connect(buttonFullscreen, &QPushButton::clicked, this, &VideoWidget::slot_button_fullscreen);

    buttonClear->setIcon(iconFromFiles({":images/remove"}, QIcon::On));

    buttonBar->addWidget(buttonPtz);
    buttonBar->addWidget(buttonSnapshot);
    buttonBar->addWidget(buttonSettings);
    buttonBar->addWidget(buttonFullscreen);
    buttonBar->addWidget(buttonClear);

    player = MediaPlayer::create(this);
    // Made without a parent; the cell takes ownership once setLayout installs mainLayout, which
    // holds it.
    videoOutput = new VideoOutputWidget(nullptr);
    videoOutput->setAspectRatioMode(Qt::IgnoreAspectRatio);
    player->setVideoOutput(videoOutput);

    setAcceptDrops(true);
    setAttribute(Qt::WA_MouseTracking);

    // The spinner and the status line are children of the video output, so they are drawn over the
    // picture.
    spinner = new WaitingSpinnerWidget(videoOutput, true, false);
    spinner->setColor(QColor(20, 200, 20, 255));

    // Why there is no picture: one line over the picture area, below the spinner.
    statusLine = new ElidingLabel(1, videoOutput);
    statusLine->setAlignment(Qt::AlignCenter);
    QColor shade = YVN::StyleColor("color_primary").darker(200);
    shade.setAlpha(200);
    statusLine->setStyleSheet(QStringLiteral("color: %1; background-color: rgba(%2, %3, %4, %5); padding: 2px 6px;")
                                  .arg(YVN::StyleSheetColor("color_white"))
                                  .arg(shade.red())
                                  .arg(shade.green())
                                  .arg(shade.blue())
                                  .arg(shade.alpha()));
    statusLine->hide();
    // The filter exists so that placeStatusLine can follow each resize of the picture area.
    videoOutput->installEventFilter(this);

    connect(player, &MediaPlayer::positionChanged, this, &VideoWidget::slot_positionChanged);
    connect(player, &MediaPlayer::started, this, &VideoWidget::slot_started);
    connect(player, &MediaPlayer::stopped, this, &VideoWidget::slot_stopped);
    connect(player, &MediaPlayer::imageCaptured, this, &VideoWidget::slot_imageCaptured);
    connect(player, &MediaPlayer::error, this, &VideoWidget::onPlayerError);

    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);
    mainLayout->addWidget(videoOutput);
    mainLayout->addLayout(buttonBar);
    setLayout(mainLayout);

    // The new cell starts free: all buttons hidden and the binding fields empty.
    slot_button_clear();

    testTimer = new QTimer(this);
    connect(testTimer, &QTimer::timeout, this, &VideoWidget::slot_onTestTimer);
    // Nothing plays until a tick: the timer starts waiting streams, counts retry waits down and
    // stops playback while the cell is hidden.
    testTimer->start(TimerIntervalMs);
}

VideoWidget::VideoWidget(QWidget* parent)
    : VideoWidget(QString(), 0, parent)
{
}

VideoWidget::~VideoWidget()
{
    // The player is a child and outlives this part of the destruction: it must
    // not call back into a half-destroyed cell.
    disconnect(player, nullptr, this, nullptr);
    player->stop();
    // A copy asks this cell's look-ups and is reached through it when its
    // device is let go of: it does not outlive the cell.
    for (const QPointer<VideoWidget>& copy : qAsConst(fullScreenCopies))
        delete copy.data();
}

QString VideoWidget::logPrefix() const
{
    // Example: grid index 3 gives "Video (3) - ".
    return "Video (" + QString::number(gridIndex) + ") - ";
}

// ---------------------------------------------------------------------------
// Binding

void VideoWidget::lookUpBinding(const QString& deviceTokenArg, const QString& videoSourceTokenArg)
{
    // Fresh values: a device or source the main window does not hold leaves
    // the cell without login and profiles, never with the previous binding's.
    QString user;
    QString pass;
    QString ip = QStringLiteral("");
    int devicePort = 0;
    QString deviceProtocol;
    // The grid connects these signals directly, so the receivers fill the locals before emit
    // returns; with no receiver the locals stay empty.
    emit signal_get_login(deviceTokenArg, user, pass, ip, devicePort, deviceProtocol);
    QString host;
    emit signal_get_configured_host(deviceTokenArg, host);
    configuredHost = host;
    username = user;
    password = pass;
    ipAddress = ip;
    port = devicePort;
    protocol = deviceProtocol;

    YVN::LiveStreamingSource source;
    emit signal_get_video_source(deviceTokenArg, videoSourceTokenArg, source);
    // A source the receiver does not know stays default-built, with no profiles;
    // SetLiveVideoSource stops at that case.
    videoSource = source;
}

QString VideoWidget::withLogin(const QString& uri) const
{
    return YVN::LiveStreamingSource::MakeUriWithLogin(uri, username, password, {configuredHost, ipAddress});
}

void VideoWidget::SetLiveVideoSource(QString deviceTokenArg, QString videoSourceTokenArg, int substreamIndexArg)
{
    // The previous stream never goes on under the new binding.
    slot_stop();
    // Clearing the start time and the retry state means a refused login or a backoff from the old
    // binding does not hold up the new one.
    playbackStartTime = QDateTime();
    startRetriesOver();

    deviceToken = deviceTokenArg;
    // The PTZ button is left out of this loop because showPtzButton decides it once the source is
    // known.
    for (QPushButton* button : {buttonSettings, buttonClear, buttonFullscreen, buttonSnapshot}) {
        if (button->isHidden())
            button->show();
    }
    substreamIndex = substreamIndexArg;

    lookUpBinding(deviceTokenArg, videoSourceTokenArg);

    showPtzButton(videoSource.isPTZ);
    ptzController->SetInfo(deviceTokenArg, videoSourceTokenArg, ipAddress, port, username, password);

    if (videoSource.profiles.isEmpty()) {
        qCWarning(lcUi) << Q_FUNC_INFO << ", ERROR: No media profiles!";
        streamUrl.clear();
        playingUrl.clear();
        return;
    }
    // An out-of-range substream falls back to the first profile. For example, index 1 on a source
    // with one profile becomes 0.
    if (substreamIndex < 0 || substreamIndex >= videoSource.profiles.size())
        substreamIndex = 0;
    // The stored address carries the login. slot_start plays it at once unless something is
    // already playing.
    streamUrl = withLogin(videoSource.profiles.at(substreamIndex).uri);
    slot_start();
}

void VideoWidget::SetPlaybackVideoSource(QString deviceTokenArg, QString videoSourceTokenArg,
                                         YVN::EventTimeSpan spanArg)
{
    // The span is not used: nothing plays until slot_startPlayback supplies a start time.
    Q_UNUSED(spanArg)
    // The previous stream stops; the new one waits for its start time.
    if (player->isPlaying())
        slot_stop();
    streamUrl.clear();
    playingUrl.clear();
    playbackStartTime = QDateTime();
    startRetriesOver();

    deviceToken = deviceTokenArg;
    substreamIndex = 0;
    if (buttonClear->isHidden())
        buttonClear->show();
    // Recordings have no PTZ; a move still running stops.
    showPtzButton(false);
    // Reset stops a PTZ move that is still running against the old binding.
    ptzController->Reset();

    lookUpBinding(deviceTokenArg, videoSourceTokenArg);
}

void VideoWidget::SetSubstreamIndex(int indexArg)
{
    substreamIndex = indexArg;
    if (indexArg < 0 || indexArg >= videoSource.profiles.size())
        return;
    startRetriesOver();
    streamUrl = withLogin(videoSource.profiles.at(indexArg).uri);
    if (player->isPlaying()) {
        slot_stop();
        slot_start();
    }
}

QString VideoWidget::MakePlaybackUrl(QString protocolArg, QString ipArg, QString videoSourceTokenArg,
                                     QDateTime startArg)
{
    // An empty result means no playback for the callers; the same happens for any protocol other
    // than the two below.
    if (ipArg.isEmpty() || videoSourceTokenArg.isEmpty() || !startArg.isValid())
        return QString();
    if (protocolArg.compare("lapi", Qt::CaseInsensitive) == 0) {
        // LAPI takes begin and end in epoch seconds. For example, a start at second 1000 gives
        // "/b1000" and an end of 1000 plus PlaybackSpanSeconds. The port is fixed at 554.
        const QDateTime end = startArg.addSecs(PlaybackSpanSeconds);
        return "rtsp://" + ipArg + ":554/c" + videoSourceTokenArg + "/b"
               + QString::number(startArg.toSecsSinceEpoch()) + "/e" + QString::number(end.toSecsSinceEpoch())
               + "/replay/";
    }
    if (protocolArg.compare("isapi", Qt::CaseInsensitive) == 0) {
        // The start's own clock reading, not converted to UTC.
        const QString startText = startArg.toString("yyyyMMdd") + "T" + startArg.toString("HHmmss") + "Z";
        return "rtsp://" + ipArg + "/Streaming/tracks/" + videoSourceTokenArg + "01" + "/?" + "starttime=" + startText;
    }
    return QString();
}

void VideoWidget::slot_startPlayback(QDateTime timeArg)
{
    // Uses the protocol, address and source token from the last look-up; a free cell has none of
    // them, so it gets an empty address.
    const QString address = MakePlaybackUrl(protocol, ipAddress, videoSource.token, timeArg);
    if (address.isEmpty()) {
        // Every cell hears the grid's broadcast, so only bound cells log the failure.
        if (!deviceToken.isEmpty())
            qCWarning(lcUi) << Q_FUNC_INFO << ", ERROR: no playback address for protocol" << protocol << ", grid index"
                            << gridIndex;
        streamUrl.clear();
        playbackStartTime = QDateTime();
        return;
    }
    // Stored only: the timer plays it while the cell is visible and idle.
    streamUrl = withLogin(address);
    playbackStartTime = timeArg;
    startRetriesOver();
}

// ---------------------------------------------------------------------------
// Player

void VideoWidget::playUrl(const QString& url)
{
    // playingUrl keeps the address of this attempt so that onPlayerError can tell whether it was
    // live. attemptStarted stays false until the first picture, and any retry wait ends.
    playingUrl = url;
    attemptStarted = false;
    retryDelayMs = 0;
    retryTicksLeft = 0;
    player->play(url);
}

void VideoWidget::startRetriesOver()
{
    // Every retry counter is reset, the backoff starts again at one tick interval, and the status
    // line is cleared.
    loginRefused = false;
    retryDelayMs = 0;
    retryTicksLeft = 0;
    quickRetriesLeft = 0;
    nextRetryDelayMs = TimerIntervalMs;
    setStatus(QString());
}

void VideoWidget::onPlayerError(const QString& message, MediaPlayer::Failure failure, const QString& reason)
{
    // The player is idle now: nothing runs that the spinner would wait for.
    spinner->stop();
    // Pictures before the failure make it "Stream lost" and set up quick retries; without them the
    // attempt failed to open.
    const bool hadStarted = attemptStarted;
    attemptStarted = false;

    QString text;
    switch (failure) {
    case MediaPlayer::Failure::LoginRefused:
        text = QStringLiteral("Login refused");
        break;
    case MediaPlayer::Failure::Unreachable:
        text = QStringLiteral("Cannot connect: ") + reason;
        break;
    case MediaPlayer::Failure::NoPicture:
        text = QStringLiteral("No picture from the camera");
        break;
    case MediaPlayer::Failure::Ended:
        text = QStringLiteral("The camera ended the stream");
        break;
    case MediaPlayer::Failure::Other:
        text = (hadStarted ? QStringLiteral("Stream lost: ") : QStringLiteral("Cannot play: ")) + reason;
        break;
    }
    // The player's texts carry no credentials; mask anyway.
    setStatus(text, YVN::MaskUrlCredentials(message));

    // A live stream that broke after it started is pending again, so the
    // timer plays it again while the cell is visible, until the camera
    // answers. A failed open is still pending; a recording is not started
    // over from its beginning. The live address played with the login or,
    // on a foreign host, without it (asked without a new log line).
    const QString liveUri = substreamIndex >= 0 && substreamIndex < videoSource.profiles.size()
                                ? videoSource.profiles.at(substreamIndex).uri
                                : QString();
    // The attempt counts as live if it played the profile's bare address or that address with the
    // login added.
    const bool live = !liveUri.isEmpty()
                      && (playingUrl == liveUri
                          || playingUrl == YVN::LiveStreamingSource::MakeUriWithLogin(liveUri, username, password));
    // slot_started had cleared streamUrl; putting the live address back makes the stream wait to
    // be played again.
    if (streamUrl.isEmpty() && live)
        streamUrl = playingUrl;
    // A recording that started and then failed is not retried, since it would restart from its
    // beginning.
    if (streamUrl.isEmpty())
        return;

    if (failure == MediaPlayer::Failure::LoginRefused) {
        // The same login would be refused again (and many cameras lock the
        // account after a few): the user has to act.
        loginRefused = true;
        retryDelayMs = 0;
        retryTicksLeft = 0;
        return;
    }
    if (hadStarted) {
        // Pictures came: the camera works, and a drop is most often short.
        // The waits start over, and the first two attempts come at the next
        // ticks: the first may come a moment after the drop, the second a
        // whole interval after it.
        quickRetriesLeft = QuickRetriesAfterPictures;
        nextRetryDelayMs = TimerIntervalMs;
    }
    // Each quick retry waits for no tick, so the next visible tick plays again; the backoff starts
    // only once they are used up.
    if (quickRetriesLeft > 0) {
        --quickRetriesLeft;
        retryDelayMs = 0;
        retryTicksLeft = 0;
        return;
    }
    retryDelayMs = nextRetryDelayMs;
    // The next tick may be due at once: it only ends the interval the
    // failure fell in.
    retryTicksLeft = retryDelayMs / TimerIntervalMs + 1;
    // The wait doubles up to MaxRetryDelayMs. For example, a wait of one interval needs 2 ticks
    // and the next wait of two intervals needs 3.
    nextRetryDelayMs = qMin(nextRetryDelayMs * 2, MaxRetryDelayMs);
}

void VideoWidget::setStatus(const QString& text, const QString& message)
{
    // A repeated text only adds a debug line, so retries do not repeat the warning every tick.
    if (text == statusText) {
        if (!message.isEmpty())
            qCDebug(lcUi).noquote().nospace() << logPrefix() << "failed again: " << message;
        return;
    }
    if (!text.isEmpty())
        qCWarning(lcUi).noquote().nospace() << logPrefix() << text << " (" << message << ")";
    else if (!statusText.isEmpty() && attemptStarted)
        qCInfo(lcUi).noquote().nospace() << logPrefix() << "pictures again";
    statusText = text;
    statusLine->setText(text);
    statusLine->setVisible(!text.isEmpty());
    // The text's width changes the size hint, so the line is placed again.
    placeStatusLine();
}

void VideoWidget::placeStatusLine()
{
    if (statusLine->isHidden())
        return;
    // Centred below the spinner (20 pixels from the middle), inside the area.
    const int margin = 4;
    const int area = videoOutput->width() - 2 * margin;
    const int height = statusLine->sizeHint().height();
    const int width = qBound(0, statusLine->sizeHint().width(), qMax(0, area));
    // Example: a 320x240 output and a 200x20 hint give area 312, width 200, y = min(144, 220) =
    // 144 and x = 60.
    const int y = qMax(0, qMin(videoOutput->height() / 2 + 24, videoOutput->height() - height));
    statusLine->setGeometry((videoOutput->width() - width) / 2, y, width, height);
    statusLine->raise();
}

bool VideoWidget::eventFilter(QObject* watched, QEvent* event)
{
    // Only repositions the line; the event is passed on unchanged.
    if (watched == videoOutput && event->type() == QEvent::Resize)
        placeStatusLine();
    return QWidget::eventFilter(watched, event);
}

void VideoWidget::slot_start()
{
    qCDebug(lcUi) << Q_FUNC_INFO;
    // Once a stream has started, streamUrl is empty, so a repeated signal_start_all does not
    // restart it.
    if (player->isPlaying() || streamUrl.isEmpty())
        return;
    spinner->start();
    playUrl(streamUrl);
}

void VideoWidget::slot_stop()
{
    qCDebug(lcUi) << Q_FUNC_INFO;
    spinner->stop();
    player->stop();
}

void VideoWidget::slot_pause()
{
    spinner->stop();
    // The timer skips a paused player, so a pause holds until slot_resume or a new binding.
    player->pause(true);
}

void VideoWidget::slot_resume()
{
    spinner->stop();
    player->pause(false);
}

void VideoWidget::slot_started()
{
    qCDebug(lcUi).noquote().nospace() << logPrefix() << Q_FUNC_INFO;
    // An empty streamUrl means nothing is waiting, so the timer does not play it a second time.
    streamUrl.clear();
    spinner->stop();
    attemptStarted = true;
    setStatus(QString());
}

void VideoWidget::slot_stopped()
{
    qCDebug(lcUi).noquote().nospace() << logPrefix() << Q_FUNC_INFO;
}

void VideoWidget::slot_positionChanged(qlonglong position)
{
    // Reports progress only for recordings, which slot_startPlayback marks with a start time.
    if (playbackStartTime.isValid() && !deviceToken.isEmpty())
        emit signal_playback_progress(deviceToken, videoSource.token, gridIndex, position);
}

void VideoWidget::slot_onTestTimer()
{
    // The wait after a failure runs down with every tick, shown or hidden.
    if (retryTicksLeft > 0)
        --retryTicksLeft;
    // A count of 0 also clears the delay, which ends the wait for the play check below.
    if (retryTicksLeft == 0)
        retryDelayMs = 0;

    if (!isVisible()) {
        spinner->stop();
        if (player->isPlaying()) {
            qCDebug(lcUi) << Q_FUNC_INFO << ", " << gridIndex << ": !Visible, pausing...";
            // A running stream is pending again, so it plays once the cell is
            // shown; one paused by the user stays stopped.
            if (streamUrl.isEmpty() && !player->isPaused())
                streamUrl = playingUrl;
            player->stop();
        }
        return;
    }

    // Plays only when the player is idle, an address is waiting, the login was not refused and no
    // retry wait is running.
    if (!player->isPlaying() && !player->isPaused() && !streamUrl.isEmpty() && !loginRefused
        && retryTicksLeft == 0) {
        qCDebug(lcUi) << Q_FUNC_INFO << ", " << YVN::MaskUrlCredentials(streamUrl);
        spinner->start();
        qCDebug(lcUi) << Q_FUNC_INFO << ", " << gridIndex << ": Visible, playing...";
        playUrl(streamUrl);
        return;
    }
    // The spinner shows while an attempt runs, until its first picture.
    const bool opening = player->isPlaying() && !player->isPaused() && !attemptStarted;
    // Once the player is paused, idle or showing pictures, the spinner stops.
    if (spinner->isSpinning() && !opening)
        spinner->stop();
}

// ---------------------------------------------------------------------------
// Controls

void VideoWidget::slot_button_clear()
{
    slot_stop();
    // A free cell shows no buttons; a binding shows them again.
    for (QPushButton* button : {buttonPtz, buttonSettings, buttonClear, buttonSnapshot, buttonFullscreen})
        button->hide();
    // The cell's pop-ups close, and the controller lets go of the old camera
    // (stopping a move that still runs).
    ptzControls->hide();
    // Only an existing chooser is hidden, so clearing never creates it.
    if (streamSelector)
        streamSelector->hide();
    ptzController->Reset();
    // Every binding field is emptied, so a later look-up starts from nothing.
    deviceToken = QStringLiteral("");
    streamUrl = QStringLiteral("");
    playingUrl.clear();
    playbackStartTime = QDateTime();
    videoSource.Clear();
    // A free cell keeps nothing of the device: the next binding looks it up.
    username.clear();
    password.clear();
    ipAddress = QStringLiteral("");
    configuredHost.clear();
    port = 0;
    protocol.clear();
    startRetriesOver();
}

RadioSelectWidget* VideoWidget::GetStreamSelector()
{
    if (streamSelector)
        return streamSelector;
    // A pop-up of its own (a top-level window) with five widgets and their
    // style sheets: most cells never open it, so it is made on first use.
    streamSelector = new RadioSelectWidget(this);
    streamSelector->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    connect(streamSelector, &RadioSelectWidget::clicked, this, &VideoWidget::slot_stream_selected);
    // The radio ids 0 and 1 match the substream indexes; the plain button gets an automatic
    // negative id.
    streamSelector->AddRadioButton(QString(), nullptr, 12, true, ":/images/icons/HD-vid",
                                   ":/images/icons/HD-vid-active", 0);
    streamSelector->AddRadioButton(QString(), nullptr, 12, true, ":/images/icons/SD-vid",
                                   ":/images/icons/SD-vid-active", 1);
    streamSelector->AddSeparator();
    QIcon infoIcon;
    infoIcon.addPixmap(QPixmap(":/images/icons/info@2x"), QIcon::Normal, QIcon::Off);
    infoIcon.addPixmap(QPixmap(":/images/icons/info@2x"), QIcon::Normal, QIcon::On);
    streamSelector->AddButton("Learn more", &infoIcon, 10, false);
    return streamSelector;
}

void VideoWidget::slot_button_settings()
{
    RadioSelectWidget* chooser = GetStreamSelector();
    if (chooser->isVisible()) {
        chooser->hide();
        return;
    }
    // An id the chooser does not have (no radio button) changes nothing.
    chooser->SetCheckedButtonIndex(substreamIndex);
    chooser->show();
    const QPoint global = buttonSettings->mapToGlobal(QPoint(0, 0));
    // Aligns the chooser's right edge with the settings button and places it 180 pixels above the
    // button's top.
    chooser->move(global.x() + buttonSettings->width() - chooser->width(), global.y() - 180);
}

void VideoWidget::slot_stream_selected(int indexArg)
{
    qCDebug(lcUi) << Q_FUNC_INFO << ", index=" << indexArg;
    // The negative id of "Learn more" leaves the substream as it is and only closes the chooser.
    if (indexArg >= 0)
        SetSubstreamIndex(indexArg);
    if (streamSelector && streamSelector->isVisible())
        streamSelector->hide();
}

void VideoWidget::slot_button_snapshot()
{
    // The picture arrives asynchronously in slot_imageCaptured.
    player->capture();
}

QString VideoWidget::SnapshotPath(QDateTime timeArg)
{
    // The C locale keeps the AM/PM marker the same in every language setting.
    const QString base = YVN::GetLocalDataPath() + "/" + "snapshots" + "/" + timeArg.toString("yyyyMMdd") + "/"
                         + QLocale::c().toString(timeArg.time(), "HHmmssAP");
    QString path = base + ".png";
    // Adds -1, -2 and so on until the name is free; a second snapshot in the same second gets
    // "-1".
    for (int n = 1; QFileInfo::exists(path); ++n)
        path = base + "-" + QString::number(n) + ".png";
    return path;
}

void VideoWidget::slot_imageCaptured(const QImage& image)
{
    qCDebug(lcUi) << Q_FUNC_INFO;
    const QString path = SnapshotPath(QDateTime::currentDateTime());
    // A failed write is only logged; nothing is retried.
    if (!YVN::WriteToFile(path, image))
        qCWarning(lcUi) << Q_FUNC_INFO << ", ERROR: cannot save the snapshot" << path;
}

void VideoWidget::slot_button_fullscreen()
{
    // The copy is its own top-level cell with its own player, deleted when it closes; it binds the
    // live source again rather than sharing this cell's stream.
    auto* copy = new VideoWidget(QString(), gridIndex, nullptr);
    copy->setAttribute(Qt::WA_DeleteOnClose);
    // The copy asks whoever answers this cell.
    connect(copy, &VideoWidget::signal_get_login, this, &VideoWidget::signal_get_login, Qt::DirectConnection);
    connect(copy, &VideoWidget::signal_get_configured_host, this, &VideoWidget::signal_get_configured_host,
            Qt::DirectConnection);
    connect(copy, &VideoWidget::signal_get_video_source, this, &VideoWidget::signal_get_video_source,
            Qt::DirectConnection);
    copy->resize(width(), height());
    copy->SetLiveVideoSource(deviceToken, videoSource.token, substreamIndex);
    copy->setContentsMargins(1, 1, 1, 1);
    // Pointers to closed copies are pruned before the new one is added, so the list does not keep
    // growing.
    fullScreenCopies.removeAll(nullptr);
    fullScreenCopies.append(copy);
    copy->showFullScreen();
}

void VideoWidget::LetGoOfDevice(const QString& deviceTokenArg, LetGo how)
{
    if (deviceTokenArg.isEmpty())
        return;
    // Copies first, whatever this cell shows now: a copy keeps the binding
    // it was opened with.
    for (const QPointer<VideoWidget>& copy : qAsConst(fullScreenCopies)) {
        if (!copy)
            continue;
        // Read before the call, because the copy's own clear empties its token.
        const bool bound = copy->deviceToken == deviceTokenArg;
        // The call also reaches any copies the copy has opened.
        copy->LetGoOfDevice(deviceTokenArg, how);
        if (bound)
            copy->close();
    }
    fullScreenCopies.removeAll(nullptr);
    // Before the clear, whose reset would stop a running move with the login.
    if (how == LetGo::SendNothing)
        ptzController->ForgetDevice(deviceTokenArg);
    // Only a cell bound to this device clears itself; the others only pass the call on to their
    // copies.
    if (deviceToken != deviceTokenArg)
        return;
    qCDebug(lcUi).noquote() << logPrefix() + "lets go of device" << deviceTokenArg;
    slot_button_clear();
}

// ---------------------------------------------------------------------------
// PTZ

void VideoWidget::showPtzButton(bool ptzSource)
{
    buttonPtz->setVisible(ptzSource);
    // Without PTZ the pad closes too, so it cannot stay open for a source that has none.
    if (!ptzSource)
        ptzControls->hide();
}

void VideoWidget::slot_button_ptz()
{
    if (ptzControls->isVisible()) {
        ptzControls->hide();
        return;
    }
    // Bottom-right corner of the pad at the cell's right edge, just above the button bar.
    const QPoint global = mapToGlobal(QPoint(width() - 1, buttonFullscreen->y()));
    ptzControls->move(global.x() - ptzControls->width(), global.y() - ptzControls->height());
    ptzControls->show();
    ptzControls->activateWindow();
    ptzControls->setFocus(Qt::PopupFocusReason);
}

void VideoWidget::slot_ptzMove(int zoneIndexArg, int speedArg)
{
    using Move = void (PTZController::*)(int, int);
    // The keypad: 1 2 3 / 4 _ 6 / 7 8 9.
    static const Move moves[] = {
        &PTZController::slot_TurnUpLeft,   &PTZController::slot_TurnUp,   &PTZController::slot_TurnUpRight,
        &PTZController::slot_TurnLeft,     nullptr,                       &PTZController::slot_TurnRight,
        &PTZController::slot_TurnDownLeft, &PTZController::slot_TurnDown, &PTZController::slot_TurnDownRight,
    };
    // Zone 5 (the centre) and zones outside 1 to 9 do nothing. For example, zone 6 reads moves[5],
    // TurnRight.
    if (zoneIndexArg < 1 || zoneIndexArg > 9 || !moves[zoneIndexArg - 1])
        return;
    (ptzController->*moves[zoneIndexArg - 1])(speedArg, PtzMoveMs);
}

void VideoWidget::slot_ptzZoomIn()
{
    // Zooms at the fixed PtzZoomSpeed for PtzMoveMs, like the pad's moves.
    ptzController->slot_ZoomIn(PtzZoomSpeed, PtzMoveMs);
}

void VideoWidget::slot_ptzZoomOut()
{
    ptzController->slot_ZoomOut(PtzZoomSpeed, PtzMoveMs);
}

void VideoWidget::slot_ptzZoom(int zoomSpeedArg, int distanceArg, bool zoomInArg)
{
    // Unlike the pad's buttons, this zoom uses the caller's speed and distance.
    if (zoomInArg)
        ptzController->slot_ZoomIn(zoomSpeedArg, distanceArg);
    else
        ptzController->slot_ZoomOut(zoomSpeedArg, distanceArg);
}

void VideoWidget::PopulateCopy(VideoWidget* other)
{
    if (!other || other == this)
        return;
    // Copies the binding without playing it; the copied streamUrl waits for the other cell's
    // timer.
    other->substreamIndex = substreamIndex;
    other->gridIndex = gridIndex;
    other->streamUrl = streamUrl;
    other->deviceToken = deviceToken;
    other->username = username;
    other->password = password;
    other->videoSource = videoSource;
    // The address goes along, so that the copy's PTZ commands reach the same camera.
    other->ipAddress = ipAddress;
    other->configuredHost = configuredHost;
    other->port = port;
    other->protocol = protocol;
    // The other cell shows the PTZ button only for a bound PTZ source.
    other->showPtzButton(!deviceToken.isEmpty() && videoSource.isPTZ);
    other->ptzController->SetInfo(deviceToken, videoSource.token, ipAddress, port, username, password);
}

void VideoWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    Q_UNUSED(event)
    if (!parentWidget()) {
        close();
        return;
    }
    if (!deviceToken.isEmpty())
        slot_button_fullscreen();
}

void VideoWidget::keyPressEvent(QKeyEvent* event)
{
    // Only a copy closes on Escape. Every key is accepted, so none reaches the parent.
    if (!parentWidget() && event->key() == Qt::Key_Escape)
        close();
    event->accept();
}

void VideoWidget::paintEvent(QPaintEvent* event)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    // Draws the background from the style sheet: a plain QWidget subclass does not paint one
    // unless it draws PE_Widget itself.
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    QWidget::paintEvent(event);
}

// ---------------------------------------------------------------------------
// Drag and drop

void VideoWidget::mousePressEvent(QMouseEvent* event)
{
    qCDebug(lcUi) << "VideoDisplayWidget::mousePressEvent, pos=" << event->pos() << ",gridIndex=" << gridIndex;
    // Every press starts a drag that carries this cell's grid index; dropping it on another cell
    // asks the grid for a swap.
    auto* mimeData = new QMimeData();
    mimeData->setData(YVN::MimeVideoWidget, YVN::MakeCellPayload(gridIndex));
    auto* drag = new QDrag(this);
    drag->setMimeData(mimeData);
    const QPixmap pixmap(":/images/camera_iconsm");
    drag->setPixmap(pixmap);
    drag->setHotSpot(QPoint(pixmap.width() / 2, pixmap.height() / 2));
    // exec blocks in its own event loop until the drag ends.
    drag->exec(Qt::MoveAction);
}

void VideoWidget::mouseReleaseEvent(QMouseEvent* event)
{
    Q_UNUSED(event)
    qCDebug(lcUi) << Q_FUNC_INFO;
}

void VideoWidget::mouseMoveEvent(QMouseEvent* event)
{
    // Ignoring mouse moves lets them reach the parent.
    event->ignore();
}

void VideoWidget::dragEnterEvent(QDragEnterEvent* event)
{
    qCDebug(lcUi) << "VideoDisplayWidget::dragEnterEvent";
    const QMimeData* mime = event->mimeData();
    // A drag is accepted only when it carries one of these five formats.
    for (const char* format : {YVN::MimeOnvifDevice, YVN::MimeRtspUrl, YVN::MimeVideoWidget,
                               YVN::MimeLiveVideoSource, YVN::MimePlaybackVideoSource}) {
        if (mime->hasFormat(format)) {
            event->acceptProposedAction();
            return;
        }
    }
    // File and URL drags are only logged, then refused.
    if (mime->hasUrls()) {
        for (const QUrl& url : mime->urls())
            qCDebug(lcUi) << "File=" << url.toLocalFile();
        event->ignore();
        return;
    }
    qCDebug(lcUi) << "VideoDisplayWidget::dragEnterEvent - ignore";
    event->ignore();
}

void VideoWidget::dragMoveEvent(QDragMoveEvent* event)
{
    const QMimeData* mime = event->mimeData();
    for (const char* format : {YVN::MimeOnvifDevice, YVN::MimeRtspUrl, YVN::MimeVideoWidget,
                               YVN::MimeLiveVideoSource}) {
        if (mime->hasFormat(format)) {
            event->setDropAction(Qt::MoveAction);
            event->accept();
            return;
        }
    }
}

void VideoWidget::dragLeaveEvent(QDragLeaveEvent* event)
{
    qCDebug(lcUi) << Q_FUNC_INFO;
    event->accept();
}

void VideoWidget::dropEvent(QDropEvent* event)
{
    qCDebug(lcUi).noquote() << timeStamp() + "VideoDisplayWidget::dropEvent()";
    const QMimeData* mime = event->mimeData();

    // Logs only the payload's size, never its contents.
    auto refuse = [&](const char* format) {
        qCWarning(lcUi).noquote() << "VideoDisplayWidget::dropEvent(), ERROR: malformed" << format << "payload of"
                                  << mime->data(format).size() << "bytes, ignored";
        event->ignore();
    };
    auto acceptDrop = [&]() {
        event->setDropAction(Qt::MoveAction);
        event->accept();
        update();
    };

    // The formats are checked in a fixed order, so a drag carrying several is handled by the first
    // that matches.
    if (mime->hasFormat(YVN::MimeOnvifDevice)) {
        QString token;
        if (!YVN::ReadDevicePayload(mime->data(YVN::MimeOnvifDevice), token))
            return refuse(YVN::MimeOnvifDevice);
        qCDebug(lcUi).noquote() << timeStamp() + "VideoDisplayWidget::dropEvent() - Deserialization successful.";
        acceptDrop();
        // A device drop does not bind this cell; whoever serves the grid decides what to do with
        // it.
        emit signal_dragNDropDevice(token, gridIndex);
        return;
    }
    if (mime->hasFormat(YVN::MimeRtspUrl)) {
        // Nothing produces this format; it is accepted while dragging only.
        return;
    }
    if (mime->hasFormat(YVN::MimePlaybackVideoSource)) {
        QString device;
        QString source;
        YVN::EventTimeSpan span;
        if (!YVN::ReadPlaybackSourcePayload(mime->data(YVN::MimePlaybackVideoSource), device, source, span))
            return refuse(YVN::MimePlaybackVideoSource);
        acceptDrop();
        // The cell binds itself first, then tells the grid, which can then broadcast a start time
        // through slot_startPlayback.
        SetPlaybackVideoSource(device, source, span);
        emit signal_dragNDropPlayback(device, source, gridIndex, span);
        return;
    }
    if (mime->hasFormat(YVN::MimeLiveVideoSource)) {
        qCDebug(lcUi).noquote() << timeStamp() + "VideoDisplayWidget::dropEvent() - Live stream URL.";
        QString device;
        QString source;
        if (!YVN::ReadLiveSourcePayload(mime->data(YVN::MimeLiveVideoSource), device, source))
            return refuse(YVN::MimeLiveVideoSource);
        acceptDrop();
        // A live drop asks for substream 1; SetLiveVideoSource falls back to 0 when the source has
        // one profile. No signal leaves the cell.
        SetLiveVideoSource(device, source, 1);
        return;
    }
    if (mime->hasFormat(YVN::MimeVideoWidget)) {
        qCDebug(lcUi).noquote() << timeStamp() + "VideoDisplayWidget::dropEvent() - Live widget to live widget.";
        int dragged = -1;
        if (!YVN::ReadCellPayload(mime->data(YVN::MimeVideoWidget), dragged))
            return refuse(YVN::MimeVideoWidget);
        // Dropping a cell on itself is not accepted and changes nothing.
        if (dragged == gridIndex)
            return;
        acceptDrop();
        qCDebug(lcUi).nospace() << "Swap item (" << gridIndex << ") with (" << dragged << ")";
        // The grid's slot_item_swap exchanges the two cells and rebuilds the layout.
        emit signal_item_swap(gridIndex, dragged);
        return;
    }
    qCDebug(lcUi) << "VideoDisplayWidget::dropEvent - ignore event";
    event->ignore();
}
