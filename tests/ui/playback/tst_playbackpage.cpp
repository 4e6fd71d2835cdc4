// The playback page against a fake player: drops bind a bar, results update
// the bars of the cells that show their source, and the timeline's play,
// pause, seek, reverse and zoom drive the cells.
#include "media/mediaplayer.h"
#include "ui/live/dragpayloads.h"
#include "ui/live/layoutselectionbutton.h"
#include "ui/live/videodisplaywidgetcontainer.h"
#include "ui/live/videowidget.h"
#include "ui/playback/eventtimespantreewidget.h"
#include "ui/playback/histogrambar.h"
#include "ui/playback/playbackeventcontainerwidget.h"
#include "ui/playback/playbackeventwidget.h"
#include "ui/playback/playbackhistogramcontainer.h"
#include "ui/playback/playbackwhenpage.h"

#include "../live/logcapture.h"
#include "../live/lookupstandin.h"
#include "fakemediaplayer.h"
#include "timerorder.h"

#include <QApplication>
#include <QDockWidget>
#include <QDropEvent>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

const QString Device = "rec";
const QString Password = "p@ss:w/rd";
const QDate Day(2019, 6, 1);

QDateTime at(const QString& hhmmss)
{
    return QDateTime(Day, QTime::fromString(hhmmss, "hh:mm:ss"), Qt::LocalTime);
}

QString startText(const QDateTime& time)
{
    return "starttime=" + time.toString("yyyyMMdd") + "T" + time.toString("HHmmss") + "Z";
}

QList<YVN::EventTimeSpan*> spans(const QStringList& startsAndEnds)
{
    QList<YVN::EventTimeSpan*> list;
    for (int i = 0; i + 1 < startsAndEnds.size(); i += 2) {
        auto* span = new YVN::EventTimeSpan();
        span->start = at(startsAndEnds.at(i));
        span->end = at(startsAndEnds.at(i + 1));
        list << span;
    }
    return list;
}

FakeMediaPlayer* fakeOf(VideoWidget* cell)
{
    return static_cast<FakeMediaPlayer*>(cell->GetPlayer());
}

} // namespace

class TestPlaybackPage : public QObject
{
    Q_OBJECT

private:
    LookupStandIn lookups;
    std::unique_ptr<PlaybackWhenPage> page;
    QString ip = "10.1.1.9";
    int port = 80;
    QString protocol = "isapi";

    PlaybackHistogramContainer* timeline() const { return page->getHistogramContainer(); }
    VideoWidget* cell(int index) const { return page->getVideoWidgetContainer()->getVideoWidget(index); }

    void addResult(const QString& source, QList<YVN::EventTimeSpan*> list)
    {
        page->AddEventList(Device, source, -1, list, "admin", Password, ip, port, protocol);
    }

    // Drops the first span row of the source's row on the cell, as a user
    // would from the recording list.
    void dropOn(int gridIndex, const QString& source)
    {
        PlaybackEventWidget* row = page->getEventContainer()->GetPlaybackEventWidget(Device, source);
        QTreeWidgetItem* item = nullptr;
        EventTimeSpanTreeWidget* tree = page->getEventContainer()->GetEventTree();
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            if (tree->itemWidget(tree->topLevelItem(i), 0) == row)
                item = tree->topLevelItem(i)->child(0);
        }
        QVERIFY(item);
        std::unique_ptr<QMimeData> mime(EventTimeSpanTreeWidget::MimeDataForItem(item));
        VideoWidget* target = cell(gridIndex);
        const QPoint centre = target->rect().center();
        QDragEnterEvent enter(centre, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDropEvent drop(centre, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        QVERIFY(drop.isAccepted());
    }

    // The day, a result per source and the sources dropped on the cells.
    void prepare(const QList<int>& boundCells)
    {
        page->slot_onDateSelected(Day);
        for (int source = 1; source <= 4; ++source)
            addResult(QString::number(source), spans({"08:00:00", "12:00:00"}));
        for (int index : boundCells)
            dropOn(index, QString::number(index + 1));
    }

    void clickPlay() { timeline()->GetPlayForwardButton()->click(); }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        LogCapture::install();
        MediaPlayer::setFactory([](QObject* parent) { return new FakeMediaPlayer(parent); });
        StandInDevice recorder;
        recorder.username = "admin";
        recorder.password = Password;
        recorder.ip = ip;
        recorder.protocol = protocol;
        for (int channel = 1; channel <= 4; ++channel)
            recorder.sources << LookupStandIn::makeSource(QString::number(channel), {});
        lookups.devices.insert(Device, recorder);
    }

    void cleanupTestCase()
    {
        MediaPlayer::setFactory({});
        for (const QString& line : LogCapture::all())
            QVERIFY2(!line.contains(Password) && !line.contains("p%40ss"), qPrintable(line));
    }

    void init()
    {
        page = std::make_unique<PlaybackWhenPage>(nullptr);
        lookups.attach(page->getVideoWidgetContainer());
        // What the main window does with a drop on a playback cell.
        for (VideoWidget* c : page->getVideoWidgetContainer()->GetCells())
            connect(c, &VideoWidget::signal_dragNDropPlayback, page.get(), &PlaybackWhenPage::slot_event_dropped_in_grid);
        page->getVideoWidgetContainer()->slot_setLayout2();
        page->resize(1400, 900);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
    }

    void cleanup() { page.reset(); }

    void frame()
    {
        QCOMPARE(page->getEventDock()->windowTitle(), QString("Playback History"));
        QCOMPARE(page->getEventDock()->widget(), static_cast<QWidget*>(page->getEventContainer()));
        QVERIFY(!(page->getEventDock()->features() & QDockWidget::DockWidgetClosable));
        QCOMPARE(page->getVideoWidgetContainer()->GetCellCount(), 4);
        emit page->getLayoutButton1x1()->clicked();
        QCOMPARE(page->getVideoWidgetContainer()->GetCurrentLayoutType(), 1);
        emit page->getLayoutButton2x2()->clicked();
        QCOMPARE(page->getVideoWidgetContainer()->GetCurrentLayoutType(), 2);
    }

    // A drop binds the cell's bar to the spans of the source; later results
    // of a shown source reach its bar as well, every page of them.
    void dropsAndResultsReachTheBars()
    {
        page->slot_onDateSelected(Day);
        addResult("1", spans({"01:00:00", "02:00:00", "03:00:00", "04:00:00"}));
        dropOn(0, "1");
        HistogramBar* bar = timeline()->GetSource(0);
        QCOMPARE(bar->GetVideoSourceToken(), QString("1"));
        QCOMPARE(bar->GetEvents().size(), 2);
        QVERIFY(timeline()->GetPlayForwardButton()->isEnabled());

        addResult("1", spans({"05:00:00", "06:00:00", "01:00:00", "02:00:00"})); // next page, one repeated
        QCOMPARE(bar->GetEvents().size(), 3);

        // The same source on another cell: both bars.
        dropOn(3, "1");
        QCOMPARE(timeline()->GetSource(3)->GetEvents().size(), 3);
        addResult("1", spans({"07:00:00", "08:00:00"}));
        QCOMPARE(bar->GetEvents().size(), 4);
        QCOMPARE(timeline()->GetSource(3)->GetEvents().size(), 4);

        // Results of a source no cell shows leave the bars alone.
        addResult("2", spans({"09:00:00", "10:00:00"}));
        QCOMPARE(timeline()->GetSource(1)->GetEvents().size(), 0);

        // A drop reported for a source without a row changes nothing.
        LogCapture::take();
        page->slot_event_dropped_in_grid(Device, "9", 1, YVN::EventTimeSpan());
        QVERIFY(LogCapture::contains(LogCapture::take(), "Could not retrieve event widget!"));
        QVERIFY(timeline()->GetSource(1)->GetDeviceToken().isEmpty());

        // A new day releases the bars and Play.
        clickPlay();
        page->slot_onDateSelected(Day.addDays(1));
        QVERIFY(bar->GetEvents().isEmpty());
        QVERIFY(bar->GetDeviceToken().isEmpty());
        QVERIFY(!timeline()->isPlayButtonPressed());
    }

    // Play starts every bound, visible cell at once from the play position;
    // a click followed by a zoom still plays from the clicked time.
    void playStartsBoundCellsAtOnce()
    {
        prepare({0, 1});
        const int x = timeline()->GetHistogramRect().left()
                      + int(std::lround(at("00:00:00").secsTo(at("09:00:00")) * timeline()->GetPixelsPerSecond()));
        QTest::mousePress(timeline(), Qt::LeftButton, {}, QPoint(x, timeline()->GetHistogramRect().top() + 2));
        const QDateTime clicked = timeline()->GetPlayPosition();
        QVERIFY2(qAbs(clicked.secsTo(at("09:00:00"))) < 60, qPrintable(clicked.toString()));
        timeline()->slot_zoom_in();
        QCOMPARE(timeline()->GetPlayPosition(), clicked);

        clickPlay();
        for (int i : {0, 1}) {
            QCOMPARE(fakeOf(cell(i))->playedUrls.size(), 1);
            const QString url = fakeOf(cell(i))->playedUrls.first();
            QVERIFY2(url.contains(startText(clicked)), qPrintable(url));
            QVERIFY(url.startsWith("rtsp://admin:p%40ss%3Aw%2Frd@10.1.1.9/Streaming/tracks/" + QString::number(i + 1) + "01/?"));
        }
        QVERIFY(fakeOf(cell(2))->playedUrls.isEmpty());

        // A hidden bound cell keeps its address for its timer.
        clickPlay(); // pause
        emit page->getLayoutButton1x1()->clicked();
        QTRY_VERIFY(!cell(1)->isVisible());
        emit page->getVideoWidgetContainer()->signal_stop_all();
        fakeOf(cell(1))->playedUrls.clear();
        page->slot_seek_to_time(3600);
        clickPlay();
        QVERIFY(fakeOf(cell(1))->playedUrls.isEmpty());
        QVERIFY(cell(1)->GetStreamUrl().contains(startText(at("01:00:00"))));
    }

    // Pause keeps the last played position; Play resumes the paused cells
    // where they were and starts a newly bound one from there.
    void pauseThenPlayResumes()
    {
        prepare({0, 1});
        timeline()->SetCurrentTime(at("09:00:00"));
        // Before any progress a pause keeps the play position.
        page->slot_pause_all();
        QCOMPARE(timeline()->GetPlayPosition(), at("09:00:00"));

        clickPlay();
        fakeOf(cell(0))->finishOpen();
        fakeOf(cell(1))->finishOpen();
        emit fakeOf(cell(0))->positionChanged(4000);
        emit fakeOf(cell(1))->positionChanged(5000);
        QCOMPARE(timeline()->GetLastPlayedPosition(), at("09:00:05"));
        QCOMPARE(timeline()->GetSource(0)->GetCurrentTime(), at("09:00:04"));
        QCOMPARE(timeline()->GetPlayPosition(), at("09:00:00"));

        clickPlay(); // pause
        QVERIFY(!timeline()->isPlayButtonPressed());
        QCOMPARE(timeline()->GetPlayPosition(), at("09:00:05"));
        QVERIFY(fakeOf(cell(0))->isPaused());
        QVERIFY(fakeOf(cell(1))->isPaused());

        dropOn(2, "3"); // bound while the others are paused
        clickPlay();
        for (int i : {0, 1}) {
            QCOMPARE(fakeOf(cell(i))->playedUrls.size(), 1); // resumed, not restarted
            QVERIFY(!fakeOf(cell(i))->isPaused());
            QCOMPARE(fakeOf(cell(i))->pauseCalls.last(), false);
        }
        QCOMPARE(fakeOf(cell(2))->playedUrls.size(), 1);
        QVERIFY(fakeOf(cell(2))->playedUrls.first().contains(startText(at("09:00:05"))));

        // Progress of the resumed cell counts from where it started.
        emit fakeOf(cell(0))->positionChanged(9000);
        QCOMPARE(timeline()->GetSource(0)->GetCurrentTime(), at("09:00:09"));
    }

    // Seeks stop every cell; with Play pressed forward play restarts once,
    // 200 ms after the latest seek, from its position.
    void seeksRestartOnce()
    {
        prepare({0, 1, 2});
        timeline()->SetCurrentTime(at("09:00:00"));
        clickPlay();
        for (int i : {0, 1, 2})
            fakeOf(cell(i))->finishOpen();

        // A second seek before the first one's restart is due, and a look at
        // the cells once the first one's restart would have come but before
        // the second one's is due. Both timers start before the first seek:
        // timers fire in the order they fall due, so however late this thread
        // gets to them, the second seek comes before the first one's restart
        // and the look before the second one's.
        const int restartMs = PlaybackWhenPage::SeekRestartMs;
        QTimer secondSeek;
        secondSeek.setSingleShot(true);
        secondSeek.setTimerType(Qt::PreciseTimer);
        connect(&secondSeek, &QTimer::timeout, this, [this] { page->slot_seek_to_time(11 * 3600); });
        QList<int> playedAtLook;
        QList<bool> playingAtLook;
        QTimer look;
        look.setSingleShot(true);
        look.setTimerType(Qt::PreciseTimer);
        connect(&look, &QTimer::timeout, this, [&] {
            for (int i : {0, 1, 2}) {
                playedAtLook << fakeOf(cell(i))->playedUrls.size();
                playingAtLook << fakeOf(cell(i))->isPlaying();
            }
        });
        secondSeek.start(restartMs / 2);
        look.start(restartMs * 5 / 4);
        page->slot_seek_to_time(10 * 3600);
        for (int i : {0, 1, 2})
            QVERIFY(!fakeOf(cell(i))->isPlaying());
        QTRY_COMPARE_WITH_TIMEOUT(playedAtLook.size(), 3, 10000);
        QCOMPARE(playedAtLook, (QList<int>{1, 1, 1}));
        QCOMPARE(playingAtLook, (QList<bool>{false, false, false}));
        QCOMPARE(timeline()->GetPlayPosition(), at("11:00:00"));
        QTRY_COMPARE_WITH_TIMEOUT(fakeOf(cell(0))->playedUrls.size(), 2, 10000);
        QVERIFY(PassTimersDueWithin(restartMs)); // no second restart on its way
        for (int i : {0, 1, 2}) {
            QCOMPARE(fakeOf(cell(i))->playedUrls.size(), 2);
            QVERIFY(fakeOf(cell(i))->playedUrls.last().contains(startText(at("11:00:00"))));
        }

        // A pause before the restart is due cancels it.
        page->slot_seek_to_time(12 * 3600);
        clickPlay(); // pause
        QVERIFY(PassTimersDueWithin(restartMs));
        QCOMPARE(fakeOf(cell(0))->playedUrls.size(), 2);

        // With Play released a seek only moves the play position.
        page->slot_seek_to_time(13 * 3600);
        QVERIFY(PassTimersDueWithin(restartMs));
        QCOMPARE(fakeOf(cell(0))->playedUrls.size(), 2);
        QCOMPARE(timeline()->GetPlayPosition(), at("13:00:00"));
        QCOMPARE(timeline()->GetSource(2)->GetCurrentTime(), at("13:00:00"));
    }

    // Reverse pauses and releases Play; the next Play click plays again.
    void reversePauses()
    {
        prepare({0});
        timeline()->SetCurrentTime(at("09:00:00"));
        clickPlay();
        fakeOf(cell(0))->finishOpen();
        timeline()->GetPlayReverseButton()->click();
        QVERIFY(fakeOf(cell(0))->isPaused());
        QVERIFY(!timeline()->isPlayButtonPressed());
        clickPlay();
        QVERIFY(timeline()->isPlayButtonPressed());
        QVERIFY(!fakeOf(cell(0))->isPaused());
        QCOMPARE(fakeOf(cell(0))->playedUrls.size(), 1);
    }
};

QTEST_MAIN(TestPlaybackPage)
#include "tst_playbackpage.moc"
