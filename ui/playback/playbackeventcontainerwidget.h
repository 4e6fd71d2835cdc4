#pragma once

#include "core/records.h"
#include "core/streamingsource.h"

#include <QColor>
#include <QDate>
#include <QList>
#include <QString>
#include <QVector>
#include <QWidget>

class EventTimeSpanTreeWidget;
class PlaybackEventWidget;
class QCalendarWidget;
class QPushButton;
class QTimer;
class QTreeWidgetItem;
class QVBoxLayout;

// The recording list of the playback page: a green date button that opens a
// calendar, and a tree with one device row (PlaybackEventWidget) per video
// source that has recordings, or whose search failed, on the picked day, with
// one span row per recorded span under it. Rows are keyed by the exact pair
// of device token and video-source token.
//
// Picking a day empties the list and emits signal_playback_date_selected;
// the results come back through AddEventList. The two look-up signals must
// be answered within the emit (same thread, automatic or direct connection).
//
// Ownership: the spans handed to AddEventList belong to the row of their
// source from then on (see PlaybackEventWidget); emptying the list frees
// them.
class PlaybackEventContainerWidget : public QWidget
{
    Q_OBJECT

public:
    explicit PlaybackEventContainerWidget(QWidget* parent = nullptr);
    ~PlaybackEventContainerWidget() override;

    // One search result of one source (the list takes the spans over); the
    // source gets its row on its first result. gridIndex is not used and
    // nothing is written back through the references.
    void AddEventList(QString deviceToken, QString sourceToken, int gridIndex, QList<YVN::EventTimeSpan*> list,
                      QString username, QString password, QString& ip, int& port, QString& protocol);
    // A search of the source failed: its row (made when it has none yet)
    // shows the failure.
    void SetSearchFailed(QString deviceToken, QString sourceToken, QString errorText, QString username,
                         QString password, QString& ip, int& port, QString& protocol);
    PlaybackEventWidget* GetPlaybackEventWidget(QString deviceToken, QString sourceToken) const;
    const QVector<PlaybackEventWidget*>& GetPlaybackEventWidgets() const { return playbackEventWidgets; }
    void RemoveAllPlaybackEventWidgets();
    void SetBackgroundColor(QColor color);

    EventTimeSpanTreeWidget* GetEventTree() const { return eventTree; }
    // The calendar of the date button, made on the first call (a child of
    // this widget, hidden until the button is pressed).
    QCalendarWidget* GetCalendar();
    QPushButton* GetDateButton() const { return dateButton; }

    QSize sizeHint() const override;

signals:
    void signal_playback_date_selected(QDate dateArg);
    void signal_getVideoSourceInfo(QString deviceTokenArg, QString videoSourceTokenArg,
                                   YVN::LiveStreamingSource& sourceArg);
    bool signal_getProductInfoFromModel(QString modelArg, YVNProduct& productInfo);

public slots:
    void slot_onDateSelectClicked();
    void slot_onDateSelected();
    // Removes every row of the device (a removed device has no recordings).
    void slot_deviceRemoved(QString deviceTokenArg);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The row of the source, made (with its picture, name and model) when it
    // has none yet. spanForItem is stored on a new row's item.
    PlaybackEventWidget* rowFor(const QString& deviceToken, const QString& sourceToken,
                                const YVN::EventTimeSpan* spanForItem, const QString& username,
                                const QString& password, QString& ip, int& port, QString& protocol);
    // A click on the day that is already selected picks it as well.
    void pickClickedDay(const QDate& date);
    // Deletes taken-out items of an earlier day a few at a time.
    void deleteRetiredItems();

    EventTimeSpanTreeWidget* eventTree = nullptr;
    QCalendarWidget* calendar = nullptr;
    QPushButton* dateButton = nullptr;
    QVBoxLayout* layout = nullptr;
    QVector<PlaybackEventWidget*> playbackEventWidgets;
    QColor backgroundColor;
    // Items of an earlier day, out of the tree and owned here until deleted.
    QList<QTreeWidgetItem*> retiredItems;
    QTimer* retireTimer = nullptr;
};
