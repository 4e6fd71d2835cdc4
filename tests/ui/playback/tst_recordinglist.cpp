// The recording list: device rows and span rows per source, the day's
// results kept together without duplicates, who frees the spans, failed
// searches, picking a day, and the span drag.
#include "core/streamingsource.h"
#include "ui/live/dragpayloads.h"
#include "ui/playback/eventtimespanlistwidget.h"
#include "ui/playback/eventtimespantreewidget.h"
#include "ui/playback/playbackeventcontainerwidget.h"
#include "ui/playback/playbackeventwidget.h"

#include "allocationwatch.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDataStream>
#include <QDragEnterEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

namespace {

const QDate Day(2019, 6, 1);

QDateTime at(int hour, int minute = 0)
{
    return QDateTime(Day, QTime(hour, minute), Qt::LocalTime);
}

YVN::EventTimeSpan* watchedSpan(int type, const QDateTime& start, const QDateTime& end, const QString& text = "")
{
    auto* span = new YVN::EventTimeSpan();
    span->type = type;
    span->start = start;
    span->end = end;
    span->text = text;
    span->fileName = "file";
    AllocationWatch::watch(span);
    return span;
}

// The list with the main window's two look-ups answered from a table.
struct List
{
    PlaybackEventContainerWidget widget;
    QString ip = "127.0.0.1";
    int port = 80;
    QString protocol = "isapi";

    List()
    {
        QObject::connect(&widget, &PlaybackEventContainerWidget::signal_getVideoSourceInfo, &widget,
                         [](QString device, QString source, YVN::LiveStreamingSource& answer) {
                             if (device == "gone")
                                 return;
                             answer.token = source;
                             answer.name = "Camera " + source;
                             answer.model = "NVR-308-P8";
                         });
        QObject::connect(&widget, &PlaybackEventContainerWidget::signal_getProductInfoFromModel, &widget,
                         [](QString model, YVNProduct& product) {
                             if (model != "NVR-308-P8")
                                 return false;
                             product.imageBaseName = "nvr-308-p8";
                             return true;
                         });
    }

    void add(const QString& device, const QString& source, QList<YVN::EventTimeSpan*> spans)
    {
        widget.AddEventList(device, source, -1, spans, "admin", "secret", ip, port, protocol);
    }

    QTreeWidgetItem* itemOf(PlaybackEventWidget* row) const
    {
        EventTimeSpanTreeWidget* tree = widget.GetEventTree();
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            if (tree->itemWidget(tree->topLevelItem(i), 0) == row)
                return tree->topLevelItem(i);
        }
        return nullptr;
    }
};

void runDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Reads a "yvn:playback_video_source" payload field by field, also one with
// empty tokens that the cells refuse.
void readPayload(const QByteArray& payload, QString& device, QString& source, YVN::EventTimeSpan& span)
{
    QDataStream stream(payload);
    stream.setVersion(YVN::DataStreamVersion);
    stream >> device >> source >> span;
}

} // namespace

class TestRecordingList : public QObject
{
    Q_OBJECT

private slots:
    void init() { AllocationWatch::reset(); }

    // Two pages of one source make one row with the spans of both, in
    // arrival order; a span already listed is not listed again and is freed.
    void resultsOfOneSourceMakeOneRow()
    {
        List list;
        YVN::EventTimeSpan* first = watchedSpan(0, at(1), at(2));
        list.add("dev", "1", {first, watchedSpan(4, at(3), at(4))});
        YVN::EventTimeSpan* repeated = watchedSpan(0, at(1), at(2));
        list.add("dev", "1", {repeated, watchedSpan(0, at(5), at(6)), nullptr});
        QCOMPARE(AllocationWatch::freed(), 1); // the repeated span

        QCOMPARE(list.widget.GetPlaybackEventWidgets().size(), 1);
        PlaybackEventWidget* row = list.widget.GetPlaybackEventWidget("dev", "1");
        QVERIFY(row);
        QCOMPARE(row->GetEventCollection().size(), 3);
        QCOMPARE(row->GetEventCollection().at(0), first);
        QCOMPARE(row->GetEventCollection().at(2)->start, at(5));
        QCOMPARE(row->GetName(), QString("Camera 1"));
        QCOMPARE(row->GetType(), QString("NVR-308-P8"));
        QVERIFY(!row->GetIcon().isNull());

        QTreeWidgetItem* item = list.itemOf(row);
        QVERIFY(item);
        QCOMPARE(item->childCount(), 3);
        QCOMPARE(item->data(0, Qt::UserRole).toString(), QString("dev"));
        QCOMPARE(item->data(0, Qt::UserRole + 1).toString(), QString("1"));
        QCOMPARE(item->data(0, Qt::UserRole + 2).value<YVN::EventTimeSpan>().start, at(1));
        QCOMPARE(item->child(1)->data(0, Qt::UserRole + 2).value<YVN::EventTimeSpan>().type, 4);

        // Tokens that differ in letter case are another source.
        list.add("DEV", "1", {watchedSpan(0, at(1), at(2))});
        QCOMPARE(list.widget.GetPlaybackEventWidgets().size(), 2);
    }

    void spanRowText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("a span with its own text (LAPI)") << "recording 1" << "recording 1";
        QTest::newRow("a span without text (ISAPI)")
            << "" << at(1).toString(Qt::TextDate) + " - " + at(2).toString(Qt::TextDate);
    }

    void spanRowText()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        List list;
        list.add("dev", "1", {watchedSpan(0, at(1), at(2), text)});
        QTreeWidgetItem* item = list.itemOf(list.widget.GetPlaybackEventWidget("dev", "1"));
        QCOMPARE(item->child(0)->text(0), shown);
        QVERIFY(!item->child(0)->icon(0).isNull());
    }

    // The rows own the spans: a new day frees every one of them.
    void aNewDayFreesTheSpans()
    {
        List list;
        list.widget.show();
        for (int source = 1; source <= 4; ++source) {
            QList<YVN::EventTimeSpan*> spans;
            for (int i = 0; i < 50; ++i)
                spans << watchedSpan(i % 2 ? 4 : 0, at(0, i), at(0, i + 1));
            list.add("dev", QString::number(source), spans);
        }
        QCOMPARE(AllocationWatch::alive(), 200);

        QSignalSpy picked(&list.widget, &PlaybackEventContainerWidget::signal_playback_date_selected);
        list.widget.GetDateButton()->click();
        QVERIFY(list.widget.GetCalendar()->isVisible());
        list.widget.GetCalendar()->setSelectedDate(Day);
        QCOMPARE(picked.count(), 1);
        QCOMPARE(picked.at(0).at(0).toDate(), Day);
        QVERIFY(!list.widget.GetCalendar()->isVisible());
        QVERIFY(list.widget.GetPlaybackEventWidgets().isEmpty());
        QCOMPARE(list.widget.GetEventTree()->topLevelItemCount(), 0);
        runDeferredDeletes();
        QCOMPARE(AllocationWatch::alive(), 0);
        QCOMPARE(AllocationWatch::freed(), 200);
    }

    // The day already selected is picked by a click on it, too.
    void clickingTheSelectedDayPicksIt()
    {
        List list;
        list.widget.show();
        list.widget.GetCalendar()->setSelectedDate(Day);
        QSignalSpy picked(&list.widget, &PlaybackEventContainerWidget::signal_playback_date_selected);
        list.widget.GetDateButton()->click();
        emit list.widget.GetCalendar()->clicked(Day);
        QCOMPARE(picked.count(), 1);
        QVERIFY(!list.widget.GetCalendar()->isVisible());
        // A new day picks once, not twice.
        list.widget.GetDateButton()->click();
        list.widget.GetCalendar()->setSelectedDate(Day.addDays(1));
        emit list.widget.GetCalendar()->clicked(Day.addDays(1));
        QCOMPARE(picked.count(), 2);
    }

    // A row makes no widget of its own outside the tree.
    void rowsLeaveNoParentlessWidgets()
    {
        List list;
        list.widget.show();
        list.add("dev", "0", {watchedSpan(0, at(1), at(2))});
        const int before = QApplication::topLevelWidgets().size();
        for (int source = 1; source <= 10; ++source)
            list.add("dev", QString::number(source), {watchedSpan(0, at(1), at(2))});
        QCOMPARE(QApplication::topLevelWidgets().size(), before);
    }

    void aFailedSearchShowsOnItsRow()
    {
        List list;
        list.widget.show();
        list.widget.SetSearchFailed("dev", "2", "Host unreachable", "admin", "secret", list.ip, list.port,
                                    list.protocol);
        PlaybackEventWidget* row = list.widget.GetPlaybackEventWidget("dev", "2");
        QVERIFY(row);
        QCOMPARE(row->GetSearchError(), QString("Host unreachable"));
        auto* status = row->findChild<QLabel*>("playbackevent_label_status");
        QVERIFY(status);
        QVERIFY(status->isVisible());
        QVERIFY(status->text().contains("Search failed"));
        QVERIFY(status->text().contains("Host unreachable"));
        QVERIFY(row->GetEventCollection().isEmpty());

        // Results that did arrive stay with the failure shown.
        list.add("dev", "3", {watchedSpan(0, at(1), at(2))});
        list.widget.SetSearchFailed("dev", "3", "Connection closed", "admin", "secret", list.ip, list.port,
                                    list.protocol);
        PlaybackEventWidget* partial = list.widget.GetPlaybackEventWidget("dev", "3");
        QCOMPARE(partial->GetEventCollection().size(), 1);
        QCOMPARE(partial->GetSearchError(), QString("Connection closed"));
        QCOMPARE(list.widget.GetPlaybackEventWidgets().size(), 2);
    }

    void aRemovedDeviceLosesEveryRow()
    {
        List list;
        for (const char* source : {"1", "2", "3"})
            list.add("a", source, {watchedSpan(0, at(1), at(2))});
        list.add("b", "1", {watchedSpan(0, at(1), at(2))});
        list.widget.slot_deviceRemoved("a");
        QCOMPARE(list.widget.GetPlaybackEventWidgets().size(), 1);
        QCOMPARE(list.widget.GetEventTree()->topLevelItemCount(), 1);
        QVERIFY(list.widget.GetPlaybackEventWidget("b", "1"));
        runDeferredDeletes();
        QCOMPARE(AllocationWatch::alive(), 1);
    }

    void dragPayload_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QDateTime>("start");
        QTest::newRow("device row: the first span of its first result") << "row" << "dev" << "7" << at(1);
        QTest::newRow("span row: its own span") << "span" << "dev" << "7" << at(3);
        QTest::newRow("item without span: a default span") << "bare" << "" << "" << QDateTime();
    }

    void dragPayload()
    {
        QFETCH(QString, item);
        QFETCH(QString, device);
        QFETCH(QString, source);
        QFETCH(QDateTime, start);
        List list;
        list.add("dev", "7", {watchedSpan(0, at(1), at(2)), watchedSpan(4, at(3), at(4))});
        QTreeWidgetItem* rowItem = list.itemOf(list.widget.GetPlaybackEventWidget("dev", "7"));
        QTreeWidgetItem bare;
        QTreeWidgetItem* dragged = item == "row" ? rowItem : item == "span" ? rowItem->child(1) : &bare;

        std::unique_ptr<QMimeData> mime(EventTimeSpanTreeWidget::MimeDataForItem(dragged));
        QCOMPARE(mime->formats(), QStringList{YVN::MimePlaybackVideoSource});
        QString readDevice;
        QString readSource;
        YVN::EventTimeSpan span;
        readPayload(mime->data(YVN::MimePlaybackVideoSource), readDevice, readSource, span);
        QCOMPARE(readDevice, device);
        QCOMPARE(readSource, source);
        QCOMPARE(span.start, start);
        if (item == "bare") {
            QCOMPARE(span.type, 0);
            QVERIFY(span.fileName.isEmpty());
        }
        // A cell reads the same payload (tokens given).
        if (!device.isEmpty()) {
            QVERIFY(YVN::ReadPlaybackSourcePayload(mime->data(YVN::MimePlaybackVideoSource), readDevice, readSource,
                                                   span));
        }
        const QPixmap pixmap = list.widget.GetEventTree()->DragPixmapForItem(dragged);
        QCOMPARE(pixmap.size(), QSize(186, 26));
    }

    void theListWidgetSendsTheSamePayload()
    {
        EventTimeSpanListWidget view;
        auto* item = new QListWidgetItem(&view);
        YVN::EventTimeSpan span;
        span.type = 5;
        span.start = at(8);
        item->setData(Qt::UserRole, "dev");
        item->setData(Qt::UserRole + 1, "2");
        item->setData(Qt::UserRole + 2, QVariant::fromValue(span));
        std::unique_ptr<QMimeData> mime(EventTimeSpanListWidget::MimeDataForItem(item));
        QString device;
        QString source;
        YVN::EventTimeSpan read;
        QVERIFY(YVN::ReadPlaybackSourcePayload(mime->data(YVN::MimePlaybackVideoSource), device, source, read));
        QCOMPARE(source, QString("2"));
        QCOMPARE(read.type, 5);
        QCOMPARE(read.start, at(8));
    }

    void viewsRefuseDrops_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("entered");
        QTest::newRow("playback span") << QString(YVN::MimePlaybackVideoSource) << true;
        QTest::newRow("device row") << QString(YVN::MimeOnvifDevice) << false;
        QTest::newRow("text") << QString("text/plain") << false;
    }

    void viewsRefuseDrops()
    {
        QFETCH(QString, format);
        QFETCH(bool, entered);
        EventTimeSpanTreeWidget tree;
        tree.resize(200, 200);
        tree.show();
        QMimeData mime;
        mime.setData(format, QByteArray("x"));
        QDragEnterEvent enter(QPoint(10, 10), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tree.viewport(), &enter);
        QCOMPARE(enter.isAccepted(), entered);
        QDropEvent drop(QPointF(10, 10), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tree.viewport(), &drop);
        QVERIFY(!drop.isAccepted());
        QCOMPARE(tree.topLevelItemCount(), 0);
    }
};

QTEST_MAIN(TestRecordingList)
#include "tst_recordinglist.moc"
