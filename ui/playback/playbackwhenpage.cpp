/*
 * Builds the playback page and routes between its three parts: the recording list in the dock, the
 * four-cell video grid and the day timeline. Search results go to the recording list first; the
 * page then reads the list's row back and gives its spans to the timeline bar of each cell bound
 * to the same device and source. The timeline's play, pause and seek signals land in the play
 * slots, which read the play position from the timeline and drive the bound cells. Cells report
 * progress back, and the page turns it into an offset from the play position. Play, pause, seek, a
 * new date and a device removal all share the single-shot seekRestart timer, and each of them
 * stops or restarts it, so only the latest seek can start play again.
 */
#include "ui/playback/playbackwhenpage.h"

#include "core/logging.h"
#include "media/mediaplayer.h"
#include "ui/live/layoutselectionbutton.h"
#include "ui/live/videodisplaywidgetcontainer.h"
#include "ui/live/videowidget.h"
#include "ui/playback/histogrambar.h"
#include "ui/playback/playbackeventcontainerwidget.h"
#include "ui/playback/playbackeventwidget.h"
#include "ui/playback/playbackhistogramcontainer.h"

#include <QDockWidget>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QPainter>
#include <QSpacerItem>
#include <QStyleOption>
#include <QTimer>
#include <QVBoxLayout>

PlaybackWhenPage::PlaybackWhenPage(QWidget* parent)
    : QWidget(parent)
{
    // Every part is made with its parent (top down): a part made on its own
    // and put into a layout later makes the style sheets visit its whole
    // subtree again at every level it is moved up.
    headerLayout = new QHBoxLayout();
    pageLayout = new QVBoxLayout();
    histogramContainer = new PlaybackHistogramContainer(this);
    // QMainWindow is used here because it can host dock widgets; Qt::Widget makes it an ordinary
    // child inside the page layout rather than a separate top-level window.
    innerWindow = new QMainWindow(this, Qt::WindowFlags());
    innerWindow->setWindowFlags(Qt::Widget);
    eventDock = new QDockWidget(tr("Playback History"), innerWindow);
    eventContainer = new PlaybackEventContainerWidget(eventDock);
    auto* centralLayout = new QHBoxLayout();

    auto* central = new QWidget(innerWindow);
    // Four cells, one for each of the timeline's BarCount bars, so a cell's grid index picks its
    // bar.
    videoWidgetContainer = new VideoDisplayWidgetContainer(4, central);
    innerWindow->setCentralWidget(central);
    central->setLayout(centralLayout);

    // The timeline only emits. Every play action reaches the cells through these slots.
    connect(histogramContainer, &PlaybackHistogramContainer::signal_playforward_all, this,
            &PlaybackWhenPage::slot_playforward_all);
    connect(histogramContainer, &PlaybackHistogramContainer::signal_playreverse_all, this,
            &PlaybackWhenPage::slot_playreverse_all);
    connect(histogramContainer, &PlaybackHistogramContainer::signal_pause_all, this,
            &PlaybackWhenPage::slot_pause_all);
    connect(histogramContainer, &PlaybackHistogramContainer::signal_seek_to_time, this,
            &PlaybackWhenPage::slot_seek_to_time);

    // Each cell reports how far its recording has played (through the grid:
    // the cells are made later).
    connect(videoWidgetContainer, &VideoDisplayWidgetContainer::signal_playback_progress, this,
            &PlaybackWhenPage::slot_progress_updated);

    titleLabel.setText(tr("Playback / When"));
    titleLabel.setAlignment(Qt::AlignVCenter);

    // slot_layout_clicked compares getLayoutIndex() against 1 and 2, the numbers given to these
    // two buttons. The icon button gets 0 and is not connected, so it only decorates. All three
    // have no parent yet: they become the page's children when setLayout installs the header
    // layout.
    layoutButton1x1 = new LayoutSelectionButton("1x1", QPixmap(":/images/icons/grid1x1"),
                                                QPixmap(":/images/icons/grid1x1-on-blue"), 1, nullptr);
    layoutButton2x2 = new LayoutSelectionButton("2x2", QPixmap(":/images/icons/grid2x2"),
                                                QPixmap(":/images/icons/grid2x2-on-blue"), 2, nullptr);
    playbackIconButton = new LayoutSelectionButton(QString(), QPixmap(":/images/icons/playback"),
                                                   QPixmap(":/images/icons/playback"), 0, nullptr);
    connect(layoutButton1x1, &LayoutSelectionButton::clicked, this, &PlaybackWhenPage::slot_layout_clicked);
    connect(layoutButton2x2, &LayoutSelectionButton::clicked, this, &PlaybackWhenPage::slot_layout_clicked);

    headerLayout->addWidget(playbackIconButton, 0, Qt::AlignVCenter);
    headerLayout->addWidget(&titleLabel, 0, Qt::AlignVCenter);
    headerLayout->addItem(new QSpacerItem(1, 1, QSizePolicy::Expanding, QSizePolicy::Minimum));
    headerLayout->addWidget(layoutButton1x1, 0, Qt::AlignVCenter);
    headerLayout->addWidget(layoutButton2x2, 0, Qt::AlignVCenter);

    // The Fixed vertical policy keeps the timeline at its size hint (at least 80 px), so all extra
    // height goes to the inner window with the grid.
    histogramContainer->setMinimumHeight(80);
    histogramContainer->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    videoWidgetContainer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    eventDock->setAllowedAreas(Qt::LeftDockWidgetArea);
    // DockWidgetClosable is left out, so the recording list can be moved or floated but never
    // closed.
    eventDock->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    eventDock->setWidget(eventContainer);
    innerWindow->addDockWidget(Qt::LeftDockWidgetArea, eventDock);
    connect(eventDock, &QDockWidget::topLevelChanged, this, &PlaybackWhenPage::slot_event_dock_topLevelChanged);

    centralLayout->addWidget(videoWidgetContainer, 0);
    pageLayout->addLayout(headerLayout, 0);
    pageLayout->addWidget(innerWindow, 0);
    pageLayout->addWidget(histogramContainer, 0);
    setLayout(pageLayout);

    // One pending restart: a newer seek moves it, so it starts once, from
    // the latest position.
    seekRestart = new QTimer(this);
    seekRestart->setSingleShot(true);
    seekRestart->setInterval(SeekRestartMs);
    // The timeout reuses slot_playforward_all, which stops the timer first. Pressing Play by hand
    // while a restart is pending therefore cancels that restart instead of starting play twice.
    connect(seekRestart, &QTimer::timeout, this, &PlaybackWhenPage::slot_playforward_all);
}

PlaybackWhenPage::~PlaybackWhenPage() = default;

QDateTime PlaybackWhenPage::GetPlaybackTime() const
{
    // This is where forward play starts next, not the latest progress a cell reported
    // (GetLastPlayedPosition).
    return histogramContainer->GetPlayPosition();
}

// ---------------------------------------------------------------------------
// Results and drops

void PlaybackWhenPage::AddEventList(QString deviceToken, QString sourceToken, int gridIndex,
                                    QList<YVN::EventTimeSpan*> list, QString username, QString password,
                                    QString& ip, int& port, QString& protocol)
{
    // gridIndex only goes to the list. The bars are chosen below by each matching cell's own grid
    // index, so a source shown in two cells updates both bars.
    eventContainer->AddEventList(deviceToken, sourceToken, gridIndex, list, username, password, ip, port, protocol);

    // A cell that already shows the source gets the day's spans so far.
    const PlaybackEventWidget* row = eventContainer->GetPlaybackEventWidget(deviceToken, sourceToken);
    if (!row)
        return;
    for (VideoWidget* cell : videoWidgetContainer->GetCells()) {
        if (cell->GetDeviceToken() == deviceToken && cell->GetVideoSourceToken() == sourceToken)
            histogramContainer->AddEventList(deviceToken, sourceToken, cell->GetGridIndex(), row->GetEventCollection());
    }
}

void PlaybackWhenPage::SetSearchFailed(QString deviceToken, QString sourceToken, QString errorText, QString username,
                                       QString password, QString& ip, int& port, QString& protocol)
{
    eventContainer->SetSearchFailed(deviceToken, sourceToken, errorText, username, password, ip, port, protocol);
}

PlaybackEventWidget* PlaybackWhenPage::GetPlaybackEventWidget(QString deviceToken, QString sourceToken)
{
    // Null entries are skipped and the first match wins.
    for (PlaybackEventWidget* row : qAsConst(eventWidgets)) {
        if (row && row->GetDeviceToken() == deviceToken && row->GetVideoSourceToken() == sourceToken)
            return row;
    }
    return nullptr;
}

void PlaybackWhenPage::AssignVideoToNextAvailableWidget(QString deviceToken, QString videoToken, QString description)
{
    // This only checks that a free cell exists. The assignment is done by whatever handles
    // signal_assign_video_to_widget, so when all four cells are bound the request is dropped
    // without a message.
    if (videoWidgetContainer->GetNextUnassignedVideoWidget())
        emit signal_assign_video_to_widget(deviceToken, videoToken, description);
}

void PlaybackWhenPage::slot_event_dropped_in_grid(QString deviceTokenArg, QString videoSourceTokenArg,
                                                  int gridIndexArg, YVN::EventTimeSpan spanArg)
{
    // Only the source matters: the bar gets every span of the source's row, not only the dropped
    // one.
    Q_UNUSED(spanArg)
    PlaybackEventWidget* row = eventContainer->GetPlaybackEventWidget(deviceTokenArg, videoSourceTokenArg);
    // With no row for the source, the bar keeps what it showed.
    if (!row) {
        qCWarning(lcUi) << "void PlaybackWhenPage::slot_event_dropped_in_grid(QString, QString, int, YVN::EventTimeSpan)"
                        << " - ERROR: Could not retrieve event widget!";
        return;
    }
    histogramContainer->AddEventList(deviceTokenArg, videoSourceTokenArg, gridIndexArg, row->GetEventCollection());
}

void PlaybackWhenPage::slot_onDateSelected(QDate dateArg)
{
    // Stopping the pending restart first keeps a seek made on the old day from starting play after
    // the switch. SetPlayButtonPressed releases the button without emitting, so no pause is sent
    // to the cells from here.
    seekRestart->stop();
    histogramContainer->SetPlayButtonPressed(false);
    histogramContainer->SetDate(dateArg);
    // The cells are cleared for the new day: their bars show nothing either.
    for (int i = 0; i < histogramContainer->GetChannelCount(); ++i)
        histogramContainer->DetachSource(i);
}

void PlaybackWhenPage::slot_device_removed(QString deviceTokenArg)
{
    // An empty token names no device; returning here keeps it from matching bars whose device
    // token is empty.
    if (deviceTokenArg.isEmpty())
        return;
    for (int i = 0; i < histogramContainer->GetChannelCount(); ++i) {
        const HistogramBar* bar = histogramContainer->GetSource(i);
        if (bar && bar->GetDeviceToken() == deviceTokenArg)
            histogramContainer->DetachSource(i);
    }
    if (!histogramContainer->isPlayButtonPressed())
        return;
    // The grid hears the removal too, before or after this slot: the
    // device's cells count as freed either way. A cell given a start time
    // plays (or waits to, or restarts after a seek); one bound by a drop
    // since Play was pressed waits for the next Play.
    for (const VideoWidget* cell : videoWidgetContainer->GetCells()) {
        const QString device = cell->GetDeviceToken();
        // For example, with cells bound to devices A, A and B and device A removed: a B cell with
        // a valid playback start time keeps Play pressed. A B cell bound by a drop after Play,
        // with no start time yet, lets Play be released.
        if (!device.isEmpty() && device != deviceTokenArg && cell->GetPlaybackStartTime().isValid())
            return;
    }
    // The same order as for a new day: the pending restart goes first, then the button is released
    // without emitting.
    seekRestart->stop();
    histogramContainer->SetPlayButtonPressed(false);
}

// ---------------------------------------------------------------------------
// Play, pause, seek

void PlaybackWhenPage::slot_playforward_all()
{
    qCDebug(lcUi) << "void PlaybackWhenPage::slot_playforward_all()";
    seekRestart->stop();
    // The position is read once, so every cell restarted in this pass gets the same start time.
    const QDateTime start = histogramContainer->GetPlayPosition();
    for (VideoWidget* cell : videoWidgetContainer->GetCells()) {
        // Cells with no device token are free and are skipped.
        if (cell->GetDeviceToken().isEmpty())
            continue;
        MediaPlayer* player = cell->GetPlayer();
        // A paused cell resumes its own stream rather than reopening at the play position.
        if (player->isPaused()) {
            cell->slot_resume();
            continue;
        }
        // A cell that is still playing is stopped first, so slot_startPlayback reopens it at start
        // rather than continuing its old stream.
        if (player->isPlaying())
            cell->slot_stop();
        cell->slot_startPlayback(start);
        // A visible cell starts now; a hidden one keeps the address pending
        // for its timer.
        if (cell->isVisible())
            cell->slot_start();
    }
}

void PlaybackWhenPage::slot_playreverse_all()
{
    const QDateTime position = histogramContainer->GetPlayPosition();
    Q_UNUSED(position)
}

void PlaybackWhenPage::slot_pause_all()
{
    qCDebug(lcUi) << "void PlaybackWhenPage::slot_pause_all()";
    // Without this stop, a seek made just before Pause would start play again after the cells had
    // paused.
    seekRestart->stop();
    // Without any progress reported the play position stays where it is.
    const QDateTime last = histogramContainer->GetLastPlayedPosition();
    if (last.isValid())
        histogramContainer->SetCurrentTime(last);
    emit videoWidgetContainer->signal_pause_all();
}

void PlaybackWhenPage::slot_seek_to_time(qlonglong positionArg)
{
    const char* signature = "void PlaybackWhenPage::slot_seek_to_time(qint64)";
    qCDebug(lcUi) << signature << ", pos=" << positionArg;
    // The cells are stopped before the position moves, so none keeps streaming from the old time.
    emit videoWidgetContainer->signal_stop_all();
    const QDateTime start = histogramContainer->GetStartTime();
    qCDebug(lcUi) << signature << ", start=" << start;
    // For example, positionArg 3600 on a day that starts at 00:00:00 gives 01:00:00.
    // SetCurrentTime also makes this the last played position.
    const QDateTime newTime = start.addSecs(positionArg);
    qCDebug(lcUi) << signature << ", new time=" << newTime;
    histogramContainer->SetCurrentTime(newTime);
    // start() on a running single-shot timer starts its interval again. Seeks at 0 ms and 150 ms
    // therefore restart play once, at 350 ms. With Play released, the cells stay stopped at the
    // new position.
    if (histogramContainer->isPlayButtonPressed())
        seekRestart->start();
}

void PlaybackWhenPage::slot_progress_updated(QString deviceTokenArg, QString sourceTokenArg, int gridIndexArg,
                                             qlonglong positionArg)
{
    VideoWidget* cell = videoWidgetContainer->getVideoWidget(gridIndexArg);
    // The grid index and both tokens must match, so a late report from a cell that has since been
    // rebound to another source is dropped.
    if (!cell || cell->GetDeviceToken() != deviceTokenArg || cell->GetVideoSourceToken() != sourceTokenArg)
        return;
    const QDateTime cellStart = cell->GetPlaybackStartTime();
    const QDateTime playPosition = histogramContainer->GetPlayPosition();
    if (!cellStart.isValid() || !playPosition.isValid())
        return;
    // The timeline counts from its play position; the cell from its own start.
    histogramContainer->UpdatePlaybackPosition(gridIndexArg, playPosition.msecsTo(cellStart) + positionArg);
}

void PlaybackWhenPage::slot_printStats()
{
    // Nothing is collected to print.
}

// ---------------------------------------------------------------------------
// Layout

void PlaybackWhenPage::slot_layout_clicked()
{
    // When this is called other than through a button's signal, sender() is not a
    // LayoutSelectionButton and the layout stays as it is.
    auto* button = qobject_cast<LayoutSelectionButton*>(sender());
    if (!button)
        return;
    if (button->getLayoutIndex() == 1)
        videoWidgetContainer->slot_setLayout1();
    else if (button->getLayoutIndex() == 2)
        videoWidgetContainer->slot_setLayout2();
}

void PlaybackWhenPage::slot_event_dock_topLevelChanged(bool topLevel)
{
    // Floating and docking again are handled the same way. Both widgets get new geometry and a
    // repaint, so the list fits its new frame.
    Q_UNUSED(topLevel)
    qCDebug(lcUi) << "void PlaybackWhenPage::slot_event_dock_topLevelChanged(bool)";
    eventContainer->updateGeometry();
    eventDock->updateGeometry();
    eventContainer->update();
    eventDock->update();
}

void PlaybackWhenPage::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

void PlaybackWhenPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
}
