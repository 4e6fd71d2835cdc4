/*
 * Draws the playback timeline: play and reverse buttons, a column of BarCount HistogramBar
 * widgets, each bound to a device/source token pair and grid index, and zoom buttons. It keeps the
 * picked day, the visible window with its length in seconds, and the play position in seconds from
 * midnight. SetTimeSpan passes the window to every bar and recomputes pixelsPerSecond and the grid
 * columns, which timeAtOffset then uses to turn pixel offsets into times for the hover read-out
 * and click seeks. Zoom steps through fixed window lengths around the play position. SetDate must
 * come first: until then zoom does nothing and a click seeks to 0.
 */
#include "ui/playback/playbackhistogramcontainer.h"

#include "core/logging.h"
#include "core/stylesheet.h"
#include "ui/playback/histogrambar.h"
#include "ui/playback/textrubberband.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHoverEvent>
#include <QIcon>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRubberBand>
#include <QSpacerItem>
#include <QTime>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The On pixmap shows while a checkable button is checked and Off while unchecked, so the play
// button swaps between pause and play icons with its state.
QIcon iconOf(const char* on, const char* off)
{
    QIcon icon;
    icon.addPixmap(QPixmap(on), QIcon::Normal, QIcon::On);
    icon.addPixmap(QPixmap(off), QIcon::Normal, QIcon::Off);
    return icon;
}

constexpr qint64 SecondsPerDay = 86400;

} // namespace

PlaybackHistogramContainer::PlaybackHistogramContainer(QWidget* parent)
    : QWidget(parent)
{
    // Hover and mouse tracking make HoverMove events arrive without a button held, which drives
    // the read-out.
    setAttribute(Qt::WA_Hover);
    setAttribute(Qt::WA_MouseTracking);

    timeTextBand = new TextRubberBand(QRubberBand::Rectangle, this);
    timeLineBand = new QRubberBand(QRubberBand::Rectangle, this);
    // The line band gets one solid colour in every colour group, so it looks the same whether or
    // not the window has focus.
    QPalette linePalette = timeLineBand->palette();
    const QBrush lineBrush(YVN::StyleColor("teriary_backgrounds"), Qt::SolidPattern);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        for (QPalette::ColorRole role : {QPalette::Window, QPalette::WindowText, QPalette::Text})
            linePalette.setBrush(group, role, lineBrush);
    }
    linePalette.setBrush(QPalette::Active, QPalette::Highlight, lineBrush);
    timeLineBand->setPalette(linePalette);

    mainLayout = new QVBoxLayout();
    controlsLayout = new QHBoxLayout();
    histogramLayout = new QVBoxLayout();
    btn_play_forward = new QPushButton();
    btn_play_reverse = new QPushButton();
    btn_zoom = new QPushButton();
    btn_zoom_in = new QPushButton();
    btn_zoom_out = new QPushButton();
    for (QPushButton* button : {btn_play_forward, btn_play_reverse, btn_zoom, btn_zoom_in, btn_zoom_out}) {
        button->setMinimumSize(24, 24);
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    btn_play_forward->setCheckable(true);
    connect(btn_zoom_in, &QPushButton::clicked, this, &PlaybackHistogramContainer::slot_zoom_in);
    connect(btn_zoom_out, &QPushButton::clicked, this, &PlaybackHistogramContainer::slot_zoom_out);

    btn_play_forward->setIcon(iconOf(":/images/icons/pause", ":/images/icons/play"));
    btn_play_reverse->setIcon(iconOf(":/images/icons/play-reverse-active", ":/images/icons/play-reverse"));
    btn_zoom_in->setIcon(iconOf(":/images/icons/zoom-in", ":/images/icons/zoom-in"));
    btn_zoom_out->setIcon(iconOf(":/images/icons/zoom-out", ":/images/icons/zoom-out"));
    btn_zoom->setIcon(iconOf(":/images/icons/zoom", ":/images/icons/zoom"));

    connect(btn_play_forward, &QPushButton::clicked, this, &PlaybackHistogramContainer::on_btn_play_forward_clicked);
    connect(btn_play_reverse, &QPushButton::clicked, this, &PlaybackHistogramContainer::on_btn_play_reverse_clicked);

    controlsLayout->addWidget(btn_play_reverse);
    controlsLayout->addWidget(btn_play_forward);

    histogramLayout->setSpacing(1);
    histogramLayout->setContentsMargins(0, 0, 0, 1);
    // All bars share the column's width, so the resize signal of the first one alone is enough to
    // recompute the grid.
    for (int i = 0; i < BarCount; ++i) {
        auto* bar = new HistogramBar(nullptr);
        bar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        bar->setMinimumHeight(BarHeight);
        histogramLayout->addWidget(bar);
        if (i == 0)
            connect(bar, &HistogramBar::signal_resized, this, &PlaybackHistogramContainer::slot_histogram_resized);
    }

    controlsLayout->addLayout(histogramLayout);
    controlsLayout->addWidget(btn_zoom_in);
    controlsLayout->addWidget(btn_zoom);
    controlsLayout->addWidget(btn_zoom_out);

    mainLayout->addLayout(controlsLayout);
    mainLayout->addItem(new QSpacerItem(1, 1, QSizePolicy::Preferred, QSizePolicy::Expanding));
    setLayout(mainLayout);

    // Disabled until AddEventList first gives a bar something to play.
    btn_play_forward->setEnabled(false);
    btn_play_reverse->setEnabled(false);

    // The bands are children, raised over the bars while shown.
    timeTextBand->hide();
    timeLineBand->hide();
}

PlaybackHistogramContainer::~PlaybackHistogramContainer() = default;

// ---------------------------------------------------------------------------
// Day, window and time

void PlaybackHistogramContainer::SetDate(QDate dateArg)
{
    dayStartTime = QDateTime(dateArg, QTime(0, 0, 0, 0), Qt::LocalTime);
    // The day ends at 23:59:59, so the whole-day window is 86399 seconds long.
    dayEndTime = QDateTime(dateArg, QTime(23, 59, 59, 0), Qt::LocalTime);
    // SetCurrentTime sets playPositionSeconds to 0 for midnight; it is then overwritten with noon
    // below.
    SetCurrentTime(dayStartTime);
    SetTimeSpan(dayStartTime, dayEndTime);
    // Zooming from the whole day centres on noon until a time is picked.
    playPositionSeconds = 43200;
}

void PlaybackHistogramContainer::SetTimeSpan(QDateTime startArg, QDateTime endArg)
{
    viewStartTime = startArg;
    viewEndTime = endArg;
    // A zero length makes CalculateTimePositions drop the grid and keeps timeAtOffset from using a
    // stale scale.
    spanSeconds = startArg.isValid() && endArg.isValid() ? startArg.secsTo(endArg) : 0;
    for (int i = 0; i < histogramLayout->count(); ++i) {
        // qobject_cast skips layout items that are not bars.
        if (auto* bar = qobject_cast<HistogramBar*>(histogramLayout->itemAt(i)->widget()))
            bar->SetTimeSpan(startArg, endArg);
    }
    CalculateTimePositions();
    // The hover read-out names a time of the old window until the pointer moves.
    if (hoverActive && timeTextBand->isVisible())
        hover(QPointF(hoverX, hoverY));
}

void PlaybackHistogramContainer::SetCurrentTime(QDateTime timeArg)
{
    qCDebug(lcUi) << "void PlaybackHistogramContainer::SetCurrentTime(QDateTime)"
                  << ", Time=" << timeArg.toString(Qt::TextDate);
    playPosition = timeArg;
    lastPlayedPosition = timeArg;
    // Clamped to 0..86399, so a time before the day gives 0 and one after it gives 86399.
    if (dayStartTime.isValid() && timeArg.isValid())
        playPositionSeconds = qBound<qint64>(0, dayStartTime.secsTo(timeArg), SecondsPerDay - 1);
    for (int i = 0; i < histogramLayout->count(); ++i) {
        if (auto* bar = qobject_cast<HistogramBar*>(histogramLayout->itemAt(i)->widget()))
            bar->SetCurrentTime(timeArg);
    }
}

bool PlaybackHistogramContainer::isPlayButtonPressed() const
{
    return btn_play_forward->isChecked();
}

void PlaybackHistogramContainer::SetPlayButtonPressed(bool pressed)
{
    btn_play_forward->setChecked(pressed);
}

// msecs counts from the time last set by SetCurrentTime, not from the bar's previous position.
// With that time at 10:00 and msecs 90000, the bar moves to 10:01:30; only the bar at gridIndex
// moves.
void PlaybackHistogramContainer::UpdatePlaybackPosition(int gridIndex, qlonglong msecs)
{
    HistogramBar* bar = GetSource(gridIndex);
    if (!bar) {
        qCWarning(lcUi) << "void PlaybackHistogramContainer::UpdatePlaybackPosition(int, qint64)"
                        << ", Not a valid grid index. index=" << gridIndex;
        return;
    }
    if (!playPosition.isValid())
        return; // no day yet: nothing to count from
    const QDateTime t = playPosition.addMSecs(msecs);
    bar->SetCurrentTime(t);
    lastPlayedPosition = t;
}

// dx counts pixels from the histogram's left edge. Example: a whole day of 86399 s over 960 px
// gives about 0.011111 px/s, and dx 360 gives 32399.6 s, which rounds to 32400 s, that is
// 09:00:00.
QDateTime PlaybackHistogramContainer::timeAtOffset(int dx) const
{
    if (pixelsPerSecond <= 0 || !viewStartTime.isValid())
        return QDateTime();
    // The second nearest to the pixel: a pixel of the whole day is ~90 s, and
    // the pixel of 09:00 must read 09:00:00.
    return viewStartTime.addSecs(qint64(std::llround(double(dx) / pixelsPerSecond)));
}

void PlaybackHistogramContainer::TimeFromPosition(int x, QDateTime& timeArg)
{
    const QDateTime t = timeAtOffset(x);
    if (t.isValid())
        timeArg = t;
}

void PlaybackHistogramContainer::CalculateTimePositions()
{
    // The layout's geometry is in this widget's coordinates; before the first layout pass its
    // width is 0 and no columns are built.
    histogramRect = histogramLayout->geometry();
    if (spanSeconds > 0 && histogramRect.width() > 0) {
        pixelsPerSecond = double(histogramRect.width()) / double(spanSeconds);
        timePositions = TimeAxis::Columns(viewStartTime, spanSeconds, QRectF(histogramRect),
                                          TimeAxis::Formats{"HH", "h:mm ap", "h:mm ap"});
    } else {
        timePositions.clear();
    }
    update();
}

// ---------------------------------------------------------------------------
// Zoom

void PlaybackHistogramContainer::setWindow(const QDateTime& start, const QDateTime& end, const char* signature)
{
    qCDebug(lcUi) << signature << ", span=" << start << " - " << end;
    SetTimeSpan(start, end);
}

void PlaybackHistogramContainer::slot_zoom_in()
{
    // Needs both a day and a window, because the new window is placed from the day start.
    if (!dayStartTime.isValid() || !viewStartTime.isValid())
        return;
    const qint64 length = viewStartTime.secsTo(viewEndTime);
    qint64 halfWidth = 0;
    // The new window is twice halfWidth: whole day to 12 h, 12 h to 4 h, 4 h to 2 h, 2 h to 1 h; a
    // window of 1 h or less stays as it is.
    if (length > 43200)
        halfWidth = 21600;
    else if (length > 21600)
        halfWidth = 7200;
    else if (length > 7200)
        halfWidth = 3600;
    else if (length > 3600)
        halfWidth = 1800;
    else
        return;
    // The start is clamped to midnight but the end is not. With the position at 01:00 and
    // halfWidth 7200, the window runs 00:00–04:00 instead of being centred.
    const QDateTime start = dayStartTime.addSecs(qMax<qint64>(0, playPositionSeconds - halfWidth));
    setWindow(start, start.addSecs(2 * halfWidth), "void PlaybackHistogramContainer::slot_zoom_in()");
}

void PlaybackHistogramContainer::slot_zoom_out()
{
    if (!dayStartTime.isValid() || !viewStartTime.isValid())
        return;
    const qint64 length = viewStartTime.secsTo(viewEndTime);
    const char* signature = "void PlaybackHistogramContainer::slot_zoom_out()";
    // Nothing happens for the whole day (86399 s) or for windows shorter than 30 min.
    if (length > 43200 || length < 1800)
        return;
    // A window of more than 6 h up to 12 h goes straight back to the whole day.
    if (length > 21600) {
        setWindow(dayStartTime, dayEndTime, signature);
        return;
    }
    qint64 before = 0;
    qint64 newLength = 0;
    // 4 h goes to 12 h starting 6 h before the position; 2 h goes to 6 h starting 2 h before; 1 h
    // goes to 2 h starting 1 h before.
    if (length > 7200) {
        before = 21600;
        newLength = 43200;
    } else if (length > 3600) {
        before = 7200;
        newLength = 21600;
    } else {
        before = 3600;
        newLength = 7200;
    }
    // Not clamped: with the position at 00:30 and before 3600, the window starts half an hour
    // before midnight.
    const QDateTime start = dayStartTime.addSecs(playPositionSeconds - before);
    setWindow(start, start.addSecs(newLength), signature);
}

// ---------------------------------------------------------------------------
// Bars and spans

HistogramBar* PlaybackHistogramContainer::GetSource(int index)
{
    // The index is a slot position in the bar column; callers pass a grid index here, so grid
    // index and slot are taken as the same number.
    if (index < 0 || index >= histogramLayout->count()) {
        qCWarning(lcUi).nospace() << "ERROR, PlaybackHistogramContainer::GetChannel - Index'" << index
                                  << "', higher than channel count";
        return nullptr;
    }
    auto* bar = qobject_cast<HistogramBar*>(histogramLayout->itemAt(index)->widget());
    if (!bar)
        qCWarning(lcUi).nospace() << "ERROR, PlaybackHistogramContainer::GetChannel - Index'" << index
                                  << "', returned NULL!";
    return bar;
}

HistogramBar* PlaybackHistogramContainer::GetSource(QString deviceToken, QString sourceToken)
{
    for (int i = 0; i < histogramLayout->count(); ++i) {
        auto* bar = qobject_cast<HistogramBar*>(histogramLayout->itemAt(i)->widget());
        // Returns the first bar whose device and source tokens both match.
        if (bar && bar->GetDeviceToken() == deviceToken && bar->GetVideoSourceToken() == sourceToken)
            return bar;
    }
    return nullptr;
}

int PlaybackHistogramContainer::GetChannelCount() const
{
    return histogramLayout->count();
}

HistogramBar* PlaybackHistogramContainer::AttachSource(QString deviceToken, QString sourceToken, int gridIndex)
{
    for (int i = 0; i < histogramLayout->count(); ++i) {
        auto* bar = qobject_cast<HistogramBar*>(histogramLayout->itemAt(i)->widget());
        // A bar with an empty device token counts as free; null comes back when every bar is
        // taken.
        if (bar && bar->GetDeviceToken().isEmpty()) {
            bar->SetAssociatedTokens(deviceToken, sourceToken, gridIndex);
            return bar;
        }
    }
    return nullptr;
}

void PlaybackHistogramContainer::DetachSource(int index)
{
    if (index < 0 || index >= histogramLayout->count())
        return;
    if (auto* bar = qobject_cast<HistogramBar*>(histogramLayout->itemAt(index)->widget())) {
        // Clearing the events and tokens makes the slot free again for AttachSource.
        bar->ClearEvents();
        bar->SetAssociatedTokens(QStringLiteral(""), QStringLiteral(""), -1);
    }
}

void PlaybackHistogramContainer::AddEventList(QString deviceToken, QString sourceToken, int gridIndex,
                                              QList<YVN::EventTimeSpan*> list)
{
    // The bar in slot gridIndex is used even if it holds another source, whose tokens are
    // overwritten below; AttachSource is tried only when the index is out of range.
    HistogramBar* bar = GetSource(gridIndex);
    if (!bar)
        bar = AttachSource(deviceToken, sourceToken, gridIndex);
    if (!bar) {
        qCWarning(lcUi) << "void PlaybackHistogramContainer::AddEventList(QString, QString, int, QList<YVN::EventTimeSpan *>)"
                        << " - ERROR: Could not attach source to histogram!";
        return;
    }
    // A new list replaces the bar's spans rather than adding to them.
    bar->ClearEvents();
    bar->SetAssociatedTokens(deviceToken, sourceToken, gridIndex);
    if (!btn_play_forward->isEnabled()) {
        btn_play_forward->setEnabled(true);
        btn_play_reverse->setEnabled(true);
    }
    // Only the span fields go to the bar; this container keeps none of the pointers, and null
    // entries are skipped.
    for (const YVN::EventTimeSpan* span : qAsConst(list)) {
        if (span)
            bar->AddEvent(span->type, span->fileName, span->start, span->end);
    }
}

void PlaybackHistogramContainer::AddEvent(QString deviceToken, QString sourceToken, YVN::EventTimeSpan* span)
{
    if (span)
        AddEvent(deviceToken, sourceToken, span->type, span->fileName, span->start, span->end);
}

void PlaybackHistogramContainer::AddEvent(QString deviceToken, QString sourceToken, int type, QString fileName,
                                          QDateTime start, QDateTime end)
{
    // Every bar matching both tokens gets the span, not only the first.
    for (int i = 0; i < histogramLayout->count(); ++i) {
        auto* bar = qobject_cast<HistogramBar*>(histogramLayout->itemAt(i)->widget());
        if (bar && bar->GetDeviceToken() == deviceToken && bar->GetVideoSourceToken() == sourceToken)
            bar->AddEvent(type, fileName, start, end);
    }
}

// ---------------------------------------------------------------------------
// Buttons

void PlaybackHistogramContainer::on_btn_play_forward_clicked()
{
    qCDebug(lcUi) << "void PlaybackHistogramContainer::on_btn_play_forward_clicked()";
    // clicked fires after the toggle, so checked here means the user just asked to play.
    if (btn_play_forward->isChecked())
        emit signal_playforward_all();
    else
        emit signal_pause_all();
}

void PlaybackHistogramContainer::on_btn_play_reverse_clicked()
{
    qCDebug(lcUi) << "void PlaybackHistogramContainer::on_btn_play_reverse_clicked()";
    // There is no reverse play on these devices' addresses: reverse pauses,
    // and releases Play so that its next click plays again.
    btn_play_forward->setChecked(false);
    emit signal_pause_all();
}

void PlaybackHistogramContainer::slot_histogram_resized(HistogramBar* pBarArg)
{
    Q_UNUSED(pBarArg)
    CalculateTimePositions();
}

void PlaybackHistogramContainer::slot_update_mseconds_from_start(int gridIndexArg, qlonglong offsetArg)
{
    UpdatePlaybackPosition(gridIndexArg, offsetArg);
}

void PlaybackHistogramContainer::on_btn_lockunlock_clicked()
{
    // No button offers locking yet; the bars stay in lock mode.
    qCDebug(lcUi) << "PlaybackHistogramContainer::on_btn_lockunlock_clicked()";
}

// ---------------------------------------------------------------------------
// Hover and click

QRect PlaybackHistogramContainer::HoverDotRect() const
{
    // A 7×7 box around hoverX on the histogram's bottom edge; used both to paint the dot and to
    // repaint only its area.
    const int x = int(hoverX);
    const int bottom = histogramRect.bottom();
    return QRect(QPoint(x - 4, bottom - 4), QPoint(x + 2, bottom + 2));
}

void PlaybackHistogramContainer::placeHoverBands()
{
    const int x = int(hoverX);
    // A 2 px wide vertical line from the histogram's top to its bottom at the pointer.
    timeLineBand->setGeometry(QRect(QPoint(x - 1, histogramRect.top()), QPoint(x, histogramRect.bottom())));

    const QFont font = YVN::StyleFont("font_timeline_readout");
    const QFontMetrics metrics(font);
    const int textWidth = metrics.horizontalAdvance(hoverText);
    const int textHeight = metrics.height();
    // The box is centred on the pointer and sits above it by the text height plus padding.
    QRect box(QPoint(x - textWidth / 2 - 2, int(hoverY) - textHeight - 2), QSize(textWidth + 6, textHeight + 6));
    // Kept inside the timeline, so the read-out is never cut off.
    box.moveLeft(qBound(0, box.left(), qMax(0, width() - box.width())));
    // Only the top needs clamping, since the box is always placed above the pointer.
    box.moveTop(qMax(0, box.top()));
    timeTextBand->setGeometry(box);
    timeTextBand->textColor = YVN::StyleColor("teriary_backgrounds");
    timeTextBand->font = font;
    timeTextBand->SetText(hoverText);
}

void PlaybackHistogramContainer::hideHover()
{
    if (timeTextBand->isVisible())
        timeTextBand->hide();
    if (timeLineBand->isVisible())
        timeLineBand->hide();
    // Repainting just the dot's area erases the dot without redrawing the whole timeline.
    if (hoverActive) {
        hoverActive = false;
        update(HoverDotRect());
    }
}

void PlaybackHistogramContainer::hover(const QPointF& position)
{
    const int x = int(std::lround(position.x()));
    const int dx = x - histogramRect.left();
    // Outside the histogram horizontally, the read-out disappears.
    if (dx < 0 || dx > histogramRect.width()) {
        hideHover();
        return;
    }
    // Captured before hoverX changes, so the old dot's area can be repainted after the move.
    const QRect oldDot = HoverDotRect();
    const bool wasActive = hoverActive;
    const QDateTime t = timeAtOffset(dx);
    // The C locale keeps the am/pm text in English whatever the system locale is.
    hoverText = t.isValid() ? QLocale::c().toString(t, "h:mm:ss ap") : QString();
    hoverX = x;
    hoverY = std::lround(position.y());
    hoverActive = true;
    placeHoverBands();
    if (timeLineBand->isHidden())
        timeLineBand->show();
    if (timeTextBand->isHidden())
        timeTextBand->show();
    if (wasActive)
        update(oldDot);
    update(HoverDotRect());
}

bool PlaybackHistogramContainer::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::HoverEnter:
        // Only marks hover as active; no dot is drawn until hover() shows the line band.
        hoverActive = true;
        return true;
    case QEvent::HoverLeave:
        hideHover();
        // A full repaint clears anything of the read-out left over.
        update();
        return true;
    case QEvent::HoverMove:
        hover(static_cast<QHoverEvent*>(event)->posF());
        return true;
    case QEvent::MouseButtonPress: {
        auto* press = static_cast<QMouseEvent*>(event);
        const int dx = int(std::lround(press->localPos().x())) - histogramRect.left();
        if (press->button() == Qt::LeftButton && dx >= 0 && dx <= histogramRect.width()) {
            QDateTime t = timeAtOffset(dx);
            // Windows may reach past either end of the day; a seek stays in it.
            if (t.isValid() && dayStartTime.isValid())
                t = qBound(dayStartTime, t, dayEndTime);
            // Seconds since midnight, for example 48600 for a click at 13:30. It is also the
            // centre for the next zoom.
            playPositionSeconds = (t.isValid() && dayStartTime.isValid()) ? dayStartTime.secsTo(t) : 0;
            emit signal_seek_to_time(playPositionSeconds);
        } else {
            // Other buttons, or clicks outside the histogram, just refresh the read-out at the
            // press point.
            hover(press->localPos());
        }
        return true;
    }
    default:
        // All other events keep the default handling.
        return QWidget::event(event);
    }
}

// ---------------------------------------------------------------------------
// Painting

void PlaybackHistogramContainer::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    // The fill covers the whole widget, so the grid and labels below are drawn over it.
    painter.fillRect(QRect(0, 0, width() - 1, height() - 1), YVN::StyleColor("color_primary"));

    // With no day set, a hint is shown in the histogram area instead of times.
    if (!dayStartTime.isValid()) {
        painter.setFont(YVN::StyleFont("font_timeline_message"));
        painter.setPen(YVN::StyleColor("color_white"));
        painter.drawText(histogramRect, Qt::AlignCenter, tr("Add footage above to start"));
    }

    painter.setFont(YVN::StyleFont("font_timeline"));
    const QColor grid = YVN::StyleColor("timeline_grid");
    const QColor label = YVN::StyleColor("timeline_label");
    for (const TimePosition& column : qAsConst(timePositions)) {
        painter.setPen(grid);
        // Each column is outlined in the grid colour; a column with no width gets its outline but
        // no label.
        painter.drawRects(&column.rect, 1);
        if (column.rect.width() <= 0)
            continue;
        painter.setPen(label);
        // Each label sits in a 20 px box just below its column, aligned to the box's bottom.
        painter.drawText(QRectF(column.rect.x(), column.rect.y() + column.rect.height() + 2, column.rect.width(), 20),
                         Qt::AlignBottom, column.text);
    }

    // The dot is drawn only while the line band is shown, so a bare HoverEnter paints nothing.
    if (hoverActive && timeLineBand->isVisible()) {
        const QColor mark = YVN::StyleColor("teriary_backgrounds");
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(mark);
        painter.setBrush(QBrush(mark, Qt::SolidPattern));
        painter.drawEllipse(HoverDotRect());
    }
}

void PlaybackHistogramContainer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    for (int i = 0; i < histogramLayout->count(); ++i) {
        if (QWidget* bar = histogramLayout->itemAt(i)->widget()) {
            // Minimum and maximum set to the same value pin every bar to BarHeight, whatever
            // height the layout offers.
            bar->setMinimumHeight(BarHeight);
            bar->setMaximumHeight(BarHeight);
        }
    }
    // The histogram width may have changed, so the scale and the grid are recomputed.
    CalculateTimePositions();
}
