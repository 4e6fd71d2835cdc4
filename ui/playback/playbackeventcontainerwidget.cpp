/*
 * Builds the recording list: a date button, a calendar made on first use, and the span tree,
 * stacked in one vertical layout. Picking a day, either by a selection change or by a click on the
 * day already selected, hides the calendar, empties the tree and emits the date. Results then
 * arrive through AddEventList or SetSearchFailed, which both go through rowFor to find or make the
 * one device row of a device/source pair. Emptied items are kept in retiredItems and deleted in
 * time slices by a zero-interval timer; the destructor deletes whatever is left.
 */
#include "ui/playback/playbackeventcontainerwidget.h"

#include "core/logging.h"
#include "core/stylesheet.h"
#include "ui/playback/eventtimespantreewidget.h"
#include "ui/playback/playbackeventwidget.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QPainter>
#include <QPushButton>
#include <QTableView>
#include <QTextCharFormat>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

namespace {

// "rgb(r, g, b)" of a style colour, for the widgets' own style sheets.
QString rgb(const char* name)
{
    const QColor colour = YVN::StyleColor(name);
    // Only red, green and blue are used, so a style colour with transparency shows opaque in these
    // style sheets.
    return QStringLiteral("rgb(%1, %2, %3)").arg(colour.red()).arg(colour.green()).arg(colour.blue());
}

} // namespace

PlaybackEventContainerWidget::PlaybackEventContainerWidget(QWidget* parent)
    : QWidget(parent)
    , backgroundColor(255, 255, 255, 255)
{
    // The parts are made with their parent: moving a style-sheeted widget
    // (the calendar has dozens of parts) into a layout later makes the style
    // visit all of it again.
    layout = new QVBoxLayout();
    dateButton = new QPushButton(this);

    QIcon dateIcon;
    // All four pixmaps go into one icon, and QIcon picks the best-fitting size when it paints.
    for (const char* file : {":images/buttons/date-time-small@2x", ":images/buttons/date-time-small",
                             ":images/buttons/date-time@2x", ":images/buttons/date-time"})
        dateIcon.addPixmap(QPixmap(file), QIcon::Normal, QIcon::Off);
    dateButton->setIcon(dateIcon);

    // A 20 px radius is half the button's 40 px height, which gives the button round ends.
    const QString buttonStyle = QStringLiteral("QPushButton { border-radius: ") + QString::number(20) + "px; }"
                                + "QPushButton { background-color: " + rgb("color_action") + "; }"
                                + "QPushButton { color: " + rgb("color_white") + "; }"
                                + "QPushButton { font-size: 18px; }";
    dateButton->setStyleSheet(buttonStyle);
    dateButton->setFlat(true);
    dateButton->setFixedSize(160, 40);
    dateButton->setIconSize(QSize(160, 40));
    dateButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(dateButton, &QPushButton::clicked, this, &PlaybackEventContainerWidget::slot_onDateSelectClicked);

    eventTree = new EventTimeSpanTreeWidget(this);
    const QString listBackground = rgb("color_list_background");
    const QString listBorder = rgb("color_list_border");
    // The button style is repeated here for push buttons inside the tree. The PlaybackEventWidget
    // rule paints the device rows' item widgets white.
    eventTree->setStyleSheet(buttonStyle + "QTreeWidget { background-color: " + listBackground
                             + "; padding:2px; border-style:solid; border-width:1px; border-color:" + listBorder
                             + "; }" + "QTreeWidget::item { padding:0px; border-style:solid; border-width:1px; border-color:"
                             + listBorder + "; }" + "QTreeWidget::item { background-color: " + listBackground + ";}"
                             + "QTreeWidget::item:open { color: " + rgb("color_list_open_text") + ";}"
                             + "QTreeWidget::item { margin-top: 2px; }"
                             + "PlaybackEventWidget { background-color: " + rgb("color_white") + "; }");
    eventTree->header()->hide();
    // Each row is measured on its own, so rows with an item widget can differ in height from the
    // others.
    eventTree->setUniformRowHeights(false);
    eventTree->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);

    layout->addWidget(dateButton, 0, Qt::AlignHCenter);
    layout->addWidget(eventTree, 0);
    setLayout(layout);
    // The calendar (hidden until the date button is pressed) is made on
    // first use: it is the costliest part of the page.
}

QCalendarWidget* PlaybackEventContainerWidget::GetCalendar()
{
    // The calendar is made only once; every later call returns the same calendar.
    if (calendar)
        return calendar;
    calendar = new QCalendarWidget(this);
    calendar->hide();
    calendar->setStyleSheet(QStringLiteral("QCalendarWidget QToolButton {") + " color: " + rgb("color_secondary") + ";"
                            + " font-size: 12px;" + " icon-size: 12px, 12px;" + " background-color: "
                            + rgb("color_white") + ";" + " }" + " QCalendarWidget QMenu {" + " width: 100px;"
                            + " height: 10px;" + " left: 20px;" + " font-size: 12px;" + " }"
                            + " QCalendarWidget QAbstractItemView:enabled" + " {" + " font-size:10px;" + " color: "
                            + rgb("unselected_onPrimary") + ";" + " background-color: " + rgb("teriary_backgrounds")
                            + ";" + " selection-background-color: " + rgb("color_secondary") + ";"
                            + " selection-color: " + rgb("teriary_backgrounds") + ";" + " }"
                            + " QCalendarWidget QWidget#qt_calendar_navigationbar" + " {" + " }" + "QTableView::item"
                            + " {" + " border: 0px;" + " padding: 5px;" + " }");
    calendar->setMaximumHeight(200);
    calendar->setMaximumWidth(240);
    // These are the object names of QCalendarWidget's inner parts; when a part is not found, its
    // change is skipped.
    if (auto* previous = calendar->findChild<QToolButton*>("qt_calendar_prevmonth"))
        previous->setIcon(QIcon(QPixmap(":/images/icons/arrow-left")));
    if (auto* next = calendar->findChild<QToolButton*>("qt_calendar_nextmonth"))
        next->setIcon(QIcon(QPixmap(":/images/icons/arrow-right")));
    if (auto* view = calendar->findChild<QTableView*>("qt_calendar_calendarview"))
        view->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);

    // Monday's format is the base, so weekend days keep the normal text and only gain a
    // background.
    QTextCharFormat weekend = calendar->weekdayTextFormat(Qt::Monday);
    weekend.setBackground(QBrush(YVN::StyleColor("color_weekend"), Qt::SolidPattern));
    calendar->setWeekdayTextFormat(Qt::Saturday, weekend);
    calendar->setWeekdayTextFormat(Qt::Sunday, weekend);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setHorizontalHeaderFormat(QCalendarWidget::SingleLetterDayNames);
    // selectionChanged fires only for a different day. clicked and activated also catch a pick of
    // the day already selected, which changes no selection.
    connect(calendar, &QCalendarWidget::selectionChanged, this, &PlaybackEventContainerWidget::slot_onDateSelected);
    connect(calendar, &QCalendarWidget::clicked, this, &PlaybackEventContainerWidget::pickClickedDay);
    connect(calendar, &QCalendarWidget::activated, this, &PlaybackEventContainerWidget::pickClickedDay);

    // Between the date button and the list.
    layout->insertWidget(1, calendar, 0, Qt::AlignHCenter);
    return calendar;
}

PlaybackEventContainerWidget::~PlaybackEventContainerWidget()
{
    // Items still waiting for the timer are deleted here; items still in the tree are deleted by
    // the tree itself.
    qDeleteAll(retiredItems);
}

// ---------------------------------------------------------------------------
// Choosing a day

void PlaybackEventContainerWidget::slot_onDateSelectClicked()
{
    // The calendar takes the button's place until a day is picked.
    dateButton->hide();
    GetCalendar()->show();
}

void PlaybackEventContainerWidget::slot_onDateSelected()
{
    // GetCalendar makes the calendar if the slot runs before the button has been pressed, so the
    // calendar exists by the next line.
    const QDate date = GetCalendar()->selectedDate();
    dateButton->show();
    calendar->hide();
    // The old day's rows go before the signal, so results of the new search that arrive within the
    // emit land in an empty list.
    RemoveAllPlaybackEventWidgets();
    emit signal_playback_date_selected(date);
}

void PlaybackEventContainerWidget::pickClickedDay(const QDate& date)
{
    Q_UNUSED(date)
    // A new day has already been picked through the selection change, which
    // closed the calendar; a click on the selected day has not.
    if (calendar && calendar->isVisible())
        slot_onDateSelected();
}

// ---------------------------------------------------------------------------
// Rows

PlaybackEventWidget* PlaybackEventContainerWidget::GetPlaybackEventWidget(QString deviceToken,
                                                                          QString sourceToken) const
{
    // Both tokens must match exactly, and null entries are skipped; the search is linear over the
    // rows.
    for (PlaybackEventWidget* row : playbackEventWidgets) {
        if (row && row->GetDeviceToken() == deviceToken && row->GetVideoSourceToken() == sourceToken)
            return row;
    }
    return nullptr;
}

PlaybackEventWidget* PlaybackEventContainerWidget::rowFor(const QString& deviceToken, const QString& sourceToken,
                                                          const YVN::EventTimeSpan* spanForItem,
                                                          const QString& username, const QString& password,
                                                          QString& ip, int& port, QString& protocol)
{
    if (PlaybackEventWidget* row = GetPlaybackEventWidget(deviceToken, sourceToken))
        return row;

    // A top-level item holds the tokens in the roles that EventTimeSpanTreeWidget reads when it
    // builds a drag.
    auto* item = new QTreeWidgetItem(0);
    item->setData(0, Qt::UserRole, deviceToken);
    item->setData(0, Qt::UserRole + 1, sourceToken);
    // Only a new row's item stores a span; later results for the same source do not change it.
    if (spanForItem)
        item->setData(0, Qt::UserRole + 2, QVariant::fromValue(*spanForItem));
    eventTree->addTopLevelItem(item);

    // The row is made without a parent; setItemWidget below places it in the tree, which takes
    // ownership of it.
    auto* row = new PlaybackEventWidget(deviceToken, sourceToken, item, nullptr);
    row->SetIgnoreMouseClicks(true);
    row->SetDeviceInfo(username, password, ip, port, protocol);

    YVN::LiveStreamingSource source;
    // Both look-ups fill their locals during the emit. With no receiver, source and product keep
    // their default values, and the row's name, model and picture use those.
    emit signal_getVideoSourceInfo(deviceToken, sourceToken, source);
    YVNProduct product;
    emit signal_getProductInfoFromModel(source.model, product);
    row->SetName(source.name);
    row->SetType(source.model);
    row->SetImage(":/images/sized", product.imageBaseName);

    eventTree->setItemWidget(item, 0, row);
    // Recorded so that GetPlaybackEventWidget finds this row next time. slot_deviceRemoved and
    // RemoveAllPlaybackEventWidgets keep this list in step with the tree.
    playbackEventWidgets.append(row);
    return row;
}

void PlaybackEventContainerWidget::AddEventList(QString deviceToken, QString sourceToken, int gridIndex,
                                                QList<YVN::EventTimeSpan*> list, QString username,
                                                QString password, QString& ip, int& port, QString& protocol)
{
    Q_UNUSED(gridIndex)
    const YVN::EventTimeSpan* first = nullptr;
    // The first non-null span goes on a new row's item, so the item has a span to drag. With an
    // empty list, or one that holds only nulls, the item gets no span.
    for (const YVN::EventTimeSpan* span : qAsConst(list)) {
        if (span) {
            first = span;
            break;
        }
    }
    PlaybackEventWidget* row = rowFor(deviceToken, sourceToken, first, username, password, ip, port, protocol);
    // The whole list, nulls included, goes to the row, which takes the spans over.
    row->AddEvents(list);
}

void PlaybackEventContainerWidget::SetSearchFailed(QString deviceToken, QString sourceToken, QString errorText,
                                                   QString username, QString password, QString& ip, int& port,
                                                   QString& protocol)
{
    // A row made for a failure stores no span on its item, and later results add none, because
    // rowFor returns the existing row.
    PlaybackEventWidget* row = rowFor(deviceToken, sourceToken, nullptr, username, password, ip, port, protocol);
    row->SetSearchError(errorText);
}

void PlaybackEventContainerWidget::RemoveAllPlaybackEventWidgets()
{
    // The rows leave the tree at once, in one step; the tree lets their row
    // widgets go (and the rows their spans) once the event loop runs again.
    // A day's tens of thousands of span items are deleted a few rows at a
    // time after that, so a new pick never holds the window up.
    playbackEventWidgets.clear();
    // takeChildren removes every top-level item at once without deleting it. Using += keeps items
    // from an earlier pick that are still waiting to be deleted.
    retiredItems += eventTree->invisibleRootItem()->takeChildren();
    // When nothing was taken out, the timer is not needed.
    if (retiredItems.isEmpty())
        return;
    if (!retireTimer) {
        retireTimer = new QTimer(this);
        // A zero interval makes the timer fire each time the event loop has handled its pending
        // events, so input and painting run between slices.
        retireTimer->setInterval(0);
        connect(retireTimer, &QTimer::timeout, this, &PlaybackEventContainerWidget::deleteRetiredItems);
    }
    retireTimer->start();
}

void PlaybackEventContainerWidget::deleteRetiredItems()
{
    // Each timeout deletes items for about 4 ms at most. The clock is checked before each delete,
    // so one slice can overrun by one item and its children.
    constexpr qint64 sliceMs = 4;
    QElapsedTimer slice;
    slice.start();
    while (!retiredItems.isEmpty() && slice.elapsed() < sliceMs)
        delete retiredItems.takeLast();
    if (retiredItems.isEmpty())
        retireTimer->stop();
}

void PlaybackEventContainerWidget::slot_deviceRemoved(QString deviceTokenArg)
{
    // The loop walks backwards, so taking out item i does not shift the indexes still to visit.
    for (int i = eventTree->topLevelItemCount() - 1; i >= 0; --i) {
        QTreeWidgetItem* item = eventTree->topLevelItem(i);
        auto* row = qobject_cast<PlaybackEventWidget*>(eventTree->itemWidget(item, 0));
        // Items without a PlaybackEventWidget, and rows of other devices, are left alone.
        if (!row || row->GetDeviceToken() != deviceTokenArg)
            continue;
        // The row leaves the list first, so look-ups no longer find it once its item is gone.
        playbackEventWidgets.removeAll(row);
        // Unlike RemoveAllPlaybackEventWidgets, this deletes the item, with its children, at once.
        delete eventTree->takeTopLevelItem(i);
    }
}

void PlaybackEventContainerWidget::SetBackgroundColor(QColor color)
{
    backgroundColor = color;
    if (isVisible())
        update();
}

QSize PlaybackEventContainerWidget::sizeHint() const
{
    // The application property devicecontainer_size_thin sets the hint when it holds a valid
    // QSize. Otherwise the hint is (-1, -1), an invalid size, and the layout decides.
    const QVariant size = qApp->property("devicecontainer_size_thin");
    return size.canConvert<QSize>() && size.toSize().isValid() ? size.toSize() : QSize(-1, -1);
}

void PlaybackEventContainerWidget::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
}
