// The grid of video cells against a fake player: the geometry of every layout
// on the 25-cell and the 4-cell grid, swaps, binding records, custom-layout
// cells, broadcasts, and cells hidden by a smaller layout.

#include "ui/live/dragpayloads.h"
#include "ui/live/videodisplaywidgetcontainer.h"
#include "ui/live/videowidget.h"

#include "fakemediaplayer.h"
#include "logcapture.h"
#include "lookupstandin.h"
#include "timerorder.h"

#include <QApplication>
#include <QGridLayout>
#include <QMimeData>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

#include <memory>

namespace {

const QString kDevice = "nvr";

// grid index, row, column, row span, column span
using Placement = QVector<int>;
using Placements = QVector<Placement>;

// Gives the row-major placements of an n by n layout, capped at cellCount. For example, with n =
// 3, index 5 goes to row 1, column 2. On the 4-cell grid, 3x3 yields only indexes 0 to 3.
Placements squares(int n, int cellCount)
{
    Placements result;
    for (int k = 0; k < n * n && k < cellCount; ++k)
        result.append({k, k / n, k % n, 1, 1});
    return result;
}

// Keeps the first cellCount placements. For example, Alt-5 (id 10) on the 4-cell grid keeps only
// the large cell and cells 1 to 3.
Placements limited(const Placements& all, int cellCount)
{
    return all.mid(0, qMin(all.size(), cellCount));
}

QString uri(int channel) { return QString("rtsp://10.1.1.9:554/c%1/s1").arg(channel); }

// Maps a layout id to its slot by name: ids 1 to 5 go to slot_setLayoutN, and ids 6 to 10 go to
// slot_setLayoutAlt(id − 5). For example, id 8 calls slot_setLayoutAlt3. The call fails the check
// if no such slot exists.
void setLayout(VideoDisplayWidgetContainer* grid, int layoutId)
{
    const QByteArray slot = layoutId <= 5 ? "slot_setLayout" + QByteArray::number(layoutId)
                                          : "slot_setLayoutAlt" + QByteArray::number(layoutId - 5);
    QVERIFY(QMetaObject::invokeMethod(grid, slot.constData()));
}

} // namespace

class TestVideoGrid : public QObject
{
    Q_OBJECT

private:
    // Filled once in initTestCase and shared by every case. Each grid is hooked to it in makeGrid.
    LookupStandIn lookups;

    // The cast holds only because initTestCase installs a factory that makes every player a
    // FakeMediaPlayer.
    static FakeMediaPlayer* fakeOf(VideoWidget* cell) { return static_cast<FakeMediaPlayer*>(cell->GetPlayer()); }

    // The size fixes the pixel numbers in sizes(). For 2x2, 806 minus the two 1-pixel margins
    // minus one 2-pixel spacing leaves 802, which gives 401 per column.
    std::unique_ptr<VideoDisplayWidgetContainer> makeGrid(int cells)
    {
        auto grid = std::make_unique<VideoDisplayWidgetContainer>(cells, nullptr);
        lookups.attach(grid.get());
        grid->resize(806, 606);
        return grid;
    }

    // Binds cell gridIndex to channel gridIndex and lets its stream start.
    static void bindPlaying(VideoDisplayWidgetContainer* grid, int gridIndex)
    {
        VideoWidget* cell = grid->getVideoWidget(gridIndex);
        cell->SetLiveVideoSource(kDevice, QString::number(gridIndex), 1);
        // Stands in for the stream having opened, so the cell counts as playing.
        fakeOf(cell)->finishOpen();
    }

private slots:
    void initTestCase()
    {
        // Qt's test mode sends standard paths to test locations, so settings written by the grid
        // stay out of the user's own folders.
        QStandardPaths::setTestModeEnabled(true);
        LogCapture::install();
        // Installed before any grid exists, so every cell's player is a fake.
        MediaPlayer::setFactory([](QObject* parent) { return new FakeMediaPlayer(parent); });
        StandInDevice nvr;
        nvr.username = "admin";
        nvr.password = "";
        nvr.ip = "10.1.1.9";
        nvr.protocol = "lapi";
        // Channels 0 to 24 cover every cell of the 25-cell grid. Both URIs of a channel are the
        // same, so either one a cell picks plays uri(channel).
        for (int channel = 0; channel < 25; ++channel)
            nvr.sources << LookupStandIn::makeSource(QString::number(channel), {uri(channel), uri(channel)});
        lookups.devices.insert(kDevice, nvr);
    }

    // Restores the default player factory once all cases have run.
    void cleanupTestCase() { MediaPlayer::setFactory({}); }

    void newGrid()
    {
        auto grid = makeGrid(25);
        QCOMPARE(grid->getActiveItemCount(), 0);
        QCOMPARE(grid->GetCurrentLayoutType(), 0);
        QCOMPARE(grid->GetCells().size(), 25);
        for (int i = 0; i < 25; ++i) {
            QCOMPARE(grid->getVideoWidget(i)->GetGridIndex(), i);
            QCOMPARE(grid->getVideoWidget(i)->parentWidget(), static_cast<QWidget*>(grid.get()));
        }
        // Indexes outside 0 to 24 give a null cell rather than failing.
        QVERIFY(!grid->getVideoWidget(25));
        QVERIFY(!grid->getVideoWidget(-1));
        // Layout 0 places no cell, so a shown grid still shows none of them.
        grid->show();
        for (VideoWidget* cell : grid->GetCells())
            QVERIFY(!cell->isVisible());
    }

    // The cells come from the event loop on their own, hidden, in grid-index
    // order and wired to the grid's broadcasts.
    void cellsFollowFromTheEventLoop()
    {
        auto grid = makeGrid(25);
        // The cells appear over later turns of the event loop, so the count is polled.
        QTRY_COMPARE(grid->findChildren<VideoWidget*>(QString(), Qt::FindDirectChildrenOnly).size(), 25);
        const QList<VideoWidget*> made = grid->findChildren<VideoWidget*>(QString(), Qt::FindDirectChildrenOnly);
        for (int i = 0; i < made.size(); ++i) {
            QCOMPARE(made.at(i)->GetGridIndex(), i);
            QVERIFY(made.at(i)->isHidden());
        }
        // The grid's own list and its children are in the same order, which is the grid-index
        // order.
        QCOMPARE(grid->GetCells().toList(), made);
        grid->getVideoWidget(7)->SetLiveVideoSource(kDevice, "7", 1);
        QVERIFY(fakeOf(grid->getVideoWidget(7))->isPlaying());
        // The broadcast reaches cell 7, which proves the cell is wired to the grid.
        emit grid->signal_stop_all();
        QVERIFY(!fakeOf(grid->getVideoWidget(7))->isPlaying());
        // A cell made late still reports its progress through the grid.
        QSignalSpy progress(grid.get(), &VideoDisplayWidgetContainer::signal_playback_progress);
        // The last cell made still reaches the grid's signal, and the grid index and position
        // arguments pass through unchanged.
        emit made.last()->signal_playback_progress(kDevice, "24", 24, 1500);
        QCOMPARE(progress.size(), 1);
        QCOMPARE(progress.at(0).at(2).toInt(), 24);
        QCOMPARE(progress.at(0).at(3).toLongLong(), 1500LL);
    }

    // A grid out of sight leaves its cells for later (a second), so that a
    // page not in view does not hold up the window's start; a shown grid
    // makes them from the next turns of the event loop. The timers due at
    // once have run when the probe has: the shown grid's first slice among
    // them, the hidden grid's not (it falls due a second after the grid was
    // made, a margin for the few lines in between on any machine).
    void hiddenGridMakesItsCellsLater()
    {
        // Counts direct children only, so widgets nested inside cells do not count.
        const auto madeCells = [](VideoDisplayWidgetContainer* grid) {
            return grid->findChildren<VideoWidget*>(QString(), Qt::FindDirectChildrenOnly).size();
        };
        // Without the look-ups attached, which ask for every cell at once.
        const auto bareGrid = [] { return std::make_unique<VideoDisplayWidgetContainer>(25, nullptr); };
        auto hidden = bareGrid();
        auto shown = bareGrid();
        shown->show();
        // The shown grid's first slice is due at once, so it has run by now. The hidden grid's
        // slice has not.
        QVERIFY(PassTimersDueWithin(0));
        QVERIFY(madeCells(shown.get()) > 0);
        QCOMPARE(madeCells(hidden.get()), 0);
        // The long timeouts leave room for a loaded machine.
        QTRY_COMPARE_WITH_TIMEOUT(madeCells(hidden.get()), 25, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(madeCells(shown.get()), 25, 30000);
        // Shown after all, a grid makes its cells from the next turns too.
        auto late = bareGrid();
        // Without show(), nothing is made in the turns that are due at once.
        QVERIFY(PassTimersDueWithin(0));
        QCOMPARE(madeCells(late.get()), 0);
        late->show();
        QVERIFY(PassTimersDueWithin(0));
        QVERIFY(madeCells(late.get()) > 0);
        QTRY_COMPARE_WITH_TIMEOUT(madeCells(late.get()), 25, 30000);
    }

    // Each placement reads as grid index, row, column, row span, column span. In Alt-2 (id 7), the
    // large cell covers columns 0 to 2 and the small cells sit in column 4, so column 3 is left
    // empty.
    void geometry_data()
    {
        QTest::addColumn<int>("cellCount");
        QTest::addColumn<int>("layoutId");
        QTest::addColumn<Placements>("placements");

        const QMap<int, Placements> alternatives = {
            {6, {{0, 0, 0, 3, 3}, {1, 3, 0, 1, 1}, {2, 3, 1, 1, 1}, {3, 3, 2, 1, 1}}},
            {7, {{0, 0, 0, 3, 3}, {1, 0, 4, 1, 1}, {2, 1, 4, 1, 1}, {3, 2, 4, 1, 1}}},
            {8, {{0, 0, 0, 3, 4}, {1, 3, 0, 1, 1}, {2, 3, 1, 1, 1}, {3, 3, 2, 1, 1}, {4, 3, 3, 1, 1}}},
            {9, {{0, 0, 0, 2, 2}, {1, 0, 2, 1, 1}, {2, 1, 2, 1, 1}, {3, 2, 0, 2, 2}, {4, 2, 2, 1, 1}, {5, 3, 2, 1, 1}}},
            {10,
             {{0, 0, 0, 3, 3},
              {1, 0, 3, 1, 1},
              {2, 1, 3, 1, 1},
              {3, 2, 3, 1, 1},
              {4, 3, 0, 1, 1},
              {5, 3, 1, 1, 1},
              {6, 3, 2, 1, 1},
              {7, 3, 3, 1, 1}}},
        };
        // Every layout is tried on both the live grid (25 cells) and the playback grid (4 cells),
        // where the larger layouts are cut to 4 placements.
        for (int cellCount : {25, 4}) {
            for (int id = 1; id <= 5; ++id)
                QTest::addRow("%d cells, %dx%d", cellCount, id, id) << cellCount << id << squares(id, cellCount);
            for (int id = 6; id <= 10; ++id)
                QTest::addRow("%d cells, Alt-%d", cellCount, id - 5)
                    << cellCount << id << limited(alternatives.value(id), cellCount);
        }
    }

    void geometry()
    {
        QFETCH(int, cellCount);
        QFETCH(int, layoutId);
        QFETCH(Placements, placements);

        auto grid = makeGrid(cellCount);
        grid->show();
        QVERIFY(QTest::qWaitForWindowExposed(grid.get()));
        // From another layout, so that the rebuild has something to undo.
        setLayout(grid.get(), layoutId == 5 ? 1 : 5);
        setLayout(grid.get(), layoutId);

        QCOMPARE(grid->GetCurrentLayoutType(), layoutId);
        QCOMPARE(grid->getActiveItemCount(), placements.size());
        // The active count is the layout's cell count capped by the grid. For example, 3x3 on the
        // 4-cell grid gives min(4, 9) = 4.
        QCOMPARE(grid->getActiveItemCount(), qMin(cellCount, VideoDisplayWidgetContainer::CellsInLayout(layoutId)));
        QGridLayout* layout = grid->GetGridLayout();
        QCOMPARE(layout->horizontalSpacing(), 2);
        QCOMPARE(layout->verticalSpacing(), 2);
        QCOMPARE(grid->contentsMargins(), QMargins(1, 1, 1, 1));
        for (const Placement& expected : placements) {
            VideoWidget* cell = grid->getVideoWidget(expected.at(0));
            const int item = layout->indexOf(cell);
            QVERIFY2(item >= 0, qPrintable(QString("cell %1 not placed").arg(expected.at(0))));
            int row, column, rowSpan, columnSpan;
            layout->getItemPosition(item, &row, &column, &rowSpan, &columnSpan);
            // The grid index is part of the compared tuple, so a failure names the cell that is
            // wrongly placed.
            QCOMPARE((Placement{expected.at(0), row, column, rowSpan, columnSpan}), expected);
            QVERIFY(cell->isVisible());
        }
        // Cells beyond the layout's placements must stay hidden.
        for (int i = placements.size(); i < cellCount; ++i)
            QVERIFY2(!grid->getVideoWidget(i)->isVisible(), qPrintable(QString("cell %1 shown").arg(i)));
    }

    // Rows and columns in use share the space equally; an unused column takes none.
    void sizes()
    {
        auto grid = makeGrid(25);
        grid->show();
        QVERIFY(QTest::qWaitForWindowExposed(grid.get()));
        setLayout(grid.get(), 2);
        // Polled because the layout settles its sizes after the slot returns.
        QTRY_COMPARE(grid->getVideoWidget(0)->size(), grid->getVideoWidget(3)->size());
        QCOMPARE(grid->getVideoWidget(0)->width(), 401);

        setLayout(grid.get(), 7); // Alt-2: large cell, column 3 empty, small cells in column 4
        QTRY_VERIFY(grid->getVideoWidget(1)->width() > 100);
        const int small = grid->getVideoWidget(1)->width();
        const int large = grid->getVideoWidget(0)->width();
        // The large cell spans three columns plus two 2-pixel spacings, so it is 3 × small + 4. Up
        // to 3 pixels of rounding is allowed.
        QVERIFY2(qAbs(large - (3 * small + 4)) <= 3, qPrintable(QString("%1 vs %2").arg(large).arg(small)));
        // The right edge is 804 because the 1-pixel margin takes pixel 805 and right() is x +
        // width − 1. So column 4 reaches the edge even though column 3 is empty.
        QCOMPARE(grid->getVideoWidget(1)->geometry().right(), 804);
    }

    void invalidLayoutIds_data()
    {
        QTest::addColumn<int>("layoutId");
        QTest::newRow("0") << 0;
        QTest::newRow("11") << 11;
        QTest::newRow("negative") << -3;
    }

    // Layout ids arrive from stored custom layouts: an invalid one changes nothing.
    void invalidLayoutIds()
    {
        QFETCH(int, layoutId);
        auto grid = makeGrid(25);
        // Starts from layout 3 with 9 active cells, so a refused id can be seen to leave both
        // unchanged.
        grid->slot_setLayout3();
        QVector<VideoDisplayWidgetContainer::AssignedVideoInfo> none;
        grid->slot_assign_videos(none, layoutId);
        QCOMPARE(grid->GetCurrentLayoutType(), 3);
        QCOMPARE(grid->getActiveItemCount(), 9);
        QVERIFY(LogCapture::contains(LogCapture::take(), "invalid layout id"));
        // An invalid id has no cells, which matches the refusal above.
        QCOMPARE(VideoDisplayWidgetContainer::CellsInLayout(layoutId), 0);
    }

    void swap_data()
    {
        QTest::addColumn<int>("cellCount");
        QTest::addColumn<int>("item1");
        QTest::addColumn<int>("item2");
        QTest::addColumn<bool>("swapped");

        QTest::newRow("target 0, dragged 3") << 25 << 0 << 3 << true;
        QTest::newRow("target 3, dragged 0") << 25 << 3 << 0 << true;
        QTest::newRow("with itself") << 25 << 2 << 2 << false;
        QTest::newRow("index past the grid") << 25 << 0 << 25 << false;
        QTest::newRow("negative index") << 25 << -1 << 0 << false;
        // Index 10 exists on the live grid but not on the 4-cell grid.
        QTest::newRow("live index on the playback grid") << 4 << 1 << 10 << false;
        QTest::newRow("playback grid, in range") << 4 << 1 << 3 << true;
    }

    void swap()
    {
        QFETCH(int, cellCount);
        QFETCH(int, item1);
        QFETCH(int, item2);
        QFETCH(bool, swapped);

        auto grid = makeGrid(cellCount);
        grid->show();
        grid->slot_setLayoutAlt1();
        // Alt-1 shows four cells, so the bound cells are the visible ones: on either grid, the
        // first four.
        for (int i = 0; i < qMin(cellCount, 4); ++i)
            bindPlaying(grid.get(), i);
        const QVector<VideoWidget*> before = grid->GetCells();
        // Stop calls are totalled before and after the swap to show that swapped cells keep their
        // streams running rather than being restarted.
        int stopsBefore = 0;
        for (VideoWidget* cell : before)
            stopsBefore += fakeOf(cell)->stopCalls;
        LogCapture::take();

        grid->slot_item_swap(item1, item2);

        QVector<VideoWidget*> expected = before;
        if (swapped)
            std::swap(expected[item1], expected[item2]);
        QCOMPARE(grid->GetCells(), expected);
        // Grid indexes follow the position, so the swapped cells take each other's index.
        for (int i = 0; i < cellCount; ++i)
            QCOMPARE(grid->GetCells().at(i)->GetGridIndex(), i);
        if (swapped) {
            // The dragged cell took the target's place, with its own binding and stream.
            VideoWidget* moved = grid->getVideoWidget(item1);
            QCOMPARE(moved, before.at(item2));
            QCOMPARE(moved->GetVideoSourceToken(), QString::number(item2));
            int row, column, rowSpan, columnSpan;
            grid->GetGridLayout()->getItemPosition(grid->GetGridLayout()->indexOf(moved), &row, &column, &rowSpan,
                                                   &columnSpan);
            // In Alt-1, position 0 is the 3x3 cell, so the moved cell takes that span.
            if (item1 == 0)
                QCOMPARE(QVector<int>({row, column, rowSpan, columnSpan}), QVector<int>({0, 0, 3, 3}));
        }
        // Only refused swaps between two different indexes are checked for the error line.
        if (item1 != item2 && !swapped)
            QVERIFY(LogCapture::contains(LogCapture::take(), "ERROR: swap of"));
        int stopsAfter = 0;
        for (VideoWidget* cell : before) {
            stopsAfter += fakeOf(cell)->stopCalls;
            // Every cell that had a binding is still playing after the swap.
            if (!cell->GetDeviceToken().isEmpty())
                QVERIFY(fakeOf(cell)->isPlaying());
        }
        QCOMPARE(stopsAfter, stopsBefore);
    }

    // A cell dropped on another cell of the grid swaps them, through the cell's signal.
    void swapByDrop()
    {
        auto grid = makeGrid(25);
        grid->show();
        QVERIFY(QTest::qWaitForWindowExposed(grid.get()));
        grid->slot_setLayoutAlt1();
        VideoWidget* target = grid->getVideoWidget(0);
        VideoWidget* dragged = grid->getVideoWidget(3);
        QMimeData mime;
        // The payload names grid index 3, the dragged cell. The enter event is sent before the
        // drop, as in a real drag.
        mime.setData(YVN::MimeVideoWidget, YVN::MakeCellPayload(3));
        QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDropEvent dropEvent(QPointF(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &dropEvent);
        QCOMPARE(grid->getVideoWidget(0), dragged);
        QCOMPARE(grid->getVideoWidget(3), target);
    }

    void assignedVideos()
    {
        auto live = makeGrid(25);
        live->slot_setLayout3();
        for (int i : {0, 2, 7})
            bindPlaying(live.get(), i);
        // Cell 2 is moved to substream 0, so the records can be shown to carry a non-default
        // substream.
        live->getVideoWidget(2)->SetSubstreamIndex(0);

        QVector<VideoDisplayWidgetContainer::AssignedVideoInfo> records;
        live->PopulateAssignedVideos(records);
        // The records hold one entry per cell, bound or not: 25 in all.
        QCOMPARE(records.size(), 25);
        QCOMPARE(records.at(2).videoSourceToken, QString("2"));
        QCOMPARE(records.at(2).substreamIndex, 0);
        QVERIFY(records.at(1).deviceToken.isEmpty());

        // A record naming a cell the grid does not have is skipped.
        VideoDisplayWidgetContainer::AssignedVideoInfo stray = records.at(0);
        stray.gridIndex = 30;
        records.append(stray);

        auto copy = makeGrid(25);
        copy->slot_setLayout2();
        // The live grid's layout id goes with the records, so the copy moves from layout 2 to
        // layout 3.
        copy->slot_assign_videos(records, live->GetCurrentLayoutType());
        QCOMPARE(copy->GetCurrentLayoutType(), 3);
        for (int i = 0; i < 25; ++i) {
            VideoWidget* cell = copy->getVideoWidget(i);
            QCOMPARE(cell->GetDeviceToken(), live->getVideoWidget(i)->GetDeviceToken());
            QCOMPARE(cell->GetVideoSourceToken(), live->getVideoWidget(i)->GetVideoSourceToken());
            QCOMPARE(cell->GetSubstreamIndex(), live->getVideoWidget(i)->GetSubstreamIndex());
            // Exactly the cells that received a device in the copy are playing.
            QCOMPARE(fakeOf(cell)->isPlaying(), !cell->GetDeviceToken().isEmpty());
        }
        QVERIFY(LogCapture::contains(LogCapture::take(), "no cell with grid index 30"));
    }

    void layoutCells()
    {
        auto grid = makeGrid(25);
        grid->show();
        QVERIFY(QTest::qWaitForWindowExposed(grid.get()));
        grid->slot_setLayout3();
        // Cell 12 is bound but lies outside 3x3, which shows cells 0 to 8. This is why only five
        // entries come back.
        for (int i : {0, 1, 4, 6, 8, 12})
            bindPlaying(grid.get(), i);
        // Cell 4 on substream 0 shows up below as mediaProfileIndex 0, while the other cells stay
        // at 1.
        grid->getVideoWidget(4)->SetSubstreamIndex(0);

        // The description set before the call must survive; the call fills only the layout id and
        // the cells.
        YVN::CustomLayout layout;
        layout.description = "Entrance";
        grid->PopulateLayoutCells(layout);
        QCOMPARE(layout.description, QString("Entrance"));
        QCOMPARE(layout.layoutId, 3);
        QCOMPARE(layout.cells.size(), 5); // cell 12 is not shown by 3x3
        QVector<int> indexes;
        for (const YVN::LayoutCell& entry : layout.cells) {
            indexes << entry.gridIndex;
            QCOMPARE(entry.deviceId, kDevice);
            QCOMPARE(entry.videoSourceId, QString::number(entry.gridIndex));
            QCOMPARE(entry.mediaProfileIndex, entry.gridIndex == 4 ? 0 : 1);
        }
        QCOMPARE(indexes, QVector<int>({0, 1, 4, 6, 8}));
    }

    void lookUpsAndClear()
    {
        auto grid = makeGrid(25);
        QCOMPARE(grid->GetNextUnassignedVideoWidget(), grid->getVideoWidget(0));
        bindPlaying(grid.get(), 0);
        bindPlaying(grid.get(), 1);
        // Cells 0 and 1 are bound, so cell 2 is the first free one.
        QCOMPARE(grid->GetNextUnassignedVideoWidget(), grid->getVideoWidget(2));
        QCOMPARE(grid->getVideoWidget(kDevice, "1"), grid->getVideoWidget(1));
        QVERIFY(!grid->getVideoWidget(kDevice, "9"));
        QVERIFY(!grid->getVideoWidget(kDevice.toUpper(), "1"));

        // After a swap the free cell with the lowest grid index comes first.
        grid->slot_setLayout5();
        // The free cell from position 5 now sits at position 0 and takes grid index 0, so it is
        // the one found.
        grid->slot_item_swap(0, 5);
        QCOMPARE(grid->GetNextUnassignedVideoWidget()->GetGridIndex(), 0);

        // Clearing unbinds every cell and stops its player.
        grid->ClearAllSelections();
        for (VideoWidget* cell : grid->GetCells()) {
            QVERIFY(cell->GetDeviceToken().isEmpty());
            QVERIFY(!fakeOf(cell)->isPlaying());
        }
    }

    void broadcasts()
    {
        auto grid = makeGrid(4);
        grid->show();
        QVERIFY(QTest::qWaitForWindowExposed(grid.get()));
        grid->slot_setLayout2();
        for (int i : {0, 2})
            grid->getVideoWidget(i)->SetPlaybackVideoSource(kDevice, QString::number(i), YVN::EventTimeSpan());

        const QDateTime start(QDate(2024, 3, 5), QTime(14, 30, 0), Qt::UTC);
        emit grid->signal_startPlayback_all(start);
        // The start's Unix seconds follow "b" in the URL, and a time 600 seconds later follows
        // "e".
        QCOMPARE(grid->getVideoWidget(0)->GetStreamUrl(), QString("rtsp://10.1.1.9:554/c0/b1709649000/e1709649600/replay/"));
        QCOMPARE(grid->getVideoWidget(2)->GetStreamUrl(), QString("rtsp://10.1.1.9:554/c2/b1709649000/e1709649600/replay/"));
        // Cell 1 has no playback source, so the broadcast leaves it without a URL.
        QVERIFY(grid->getVideoWidget(1)->GetStreamUrl().isEmpty());

        // Each cell's timer slot is called by hand instead of waiting for the timer. The unbound
        // cell 1 stays idle.
        for (VideoWidget* cell : grid->GetCells())
            cell->slot_onTestTimer();
        QVERIFY(fakeOf(grid->getVideoWidget(0))->isPlaying());
        QVERIFY(!fakeOf(grid->getVideoWidget(1))->isPlaying());
        // The stream is marked open before the pause, so the pause acts on a playing stream.
        fakeOf(grid->getVideoWidget(0))->finishOpen();

        emit grid->signal_pause_all();
        QVERIFY(fakeOf(grid->getVideoWidget(0))->isPaused());
        emit grid->signal_stop_all();
        QVERIFY(!fakeOf(grid->getVideoWidget(0))->isPlaying());
        QVERIFY(!fakeOf(grid->getVideoWidget(2))->isPlaying());
    }

    // Cells hidden by a smaller layout stop, and play again once the layout
    // shows them again.
    void hiddenByLayout()
    {
        auto grid = makeGrid(25);
        grid->show();
        QVERIFY(QTest::qWaitForWindowExposed(grid.get()));
        grid->slot_setLayout5();
        bindPlaying(grid.get(), 1);
        bindPlaying(grid.get(), 10);
        VideoWidget* shown = grid->getVideoWidget(1);
        VideoWidget* hidden = grid->getVideoWidget(10);

        // Layout 2 shows four cells, so cell 1 stays in view and cell 10 is hidden.
        grid->slot_setLayout2();
        for (VideoWidget* cell : grid->GetCells())
            cell->slot_onTestTimer();
        QVERIFY(fakeOf(shown)->isPlaying());
        QVERIFY(!fakeOf(hidden)->isPlaying());

        grid->slot_setLayout5();
        for (VideoWidget* cell : grid->GetCells())
            cell->slot_onTestTimer();
        QVERIFY(fakeOf(hidden)->isPlaying());
        // Cell 10 played twice, once when it was bound and once when it was shown again. Cell 1
        // was never restarted.
        QCOMPARE(fakeOf(hidden)->playedUrls, QStringList({uri(10), uri(10)}));
        QCOMPARE(fakeOf(shown)->playedUrls.size(), 1);
    }

    // The grid is the cells' way up: their look-ups (answered within the
    // cell's call) and drops come out as the grid's own signals, and a grid
    // that passes on another's (the pop-out's) serves that grid's cells too.
    void requestsComeOutOfTheGrid()
    {
        VideoDisplayWidgetContainer grid(4, nullptr);
        VideoDisplayWidgetContainer popout(25, nullptr);
        // The 4-cell grid serves the pop-out's requests as well, so the handlers below are
        // connected to it alone.
        grid.PassOnRequestsOf(&popout);
        int logins = 0;
        // Direct connections let the handler fill the reference arguments before the cell's call
        // returns. Tokens other than kDevice leave them untouched.
        connect(
            &grid, &VideoDisplayWidgetContainer::signal_get_login, this,
            [&logins](QString token, QString& user, QString&, QString& ip, int& port, QString& protocol) {
                ++logins;
                if (token != kDevice)
                    return;
                user = "admin";
                ip = "10.1.1.9";
                port = 80;
                protocol = "lapi";
            },
            Qt::DirectConnection);
        connect(
            &grid, &VideoDisplayWidgetContainer::signal_get_video_source, this,
            [](QString token, QString source, YVN::LiveStreamingSource& info) {
                if (token == kDevice)
                    info = LookupStandIn::makeSource(source, {uri(source.toInt()), uri(source.toInt())});
            },
            Qt::DirectConnection);
        QSignalSpy devices(&grid, &VideoDisplayWidgetContainer::signal_dragNDropDevice);
        QSignalSpy spans(&grid, &VideoDisplayWidgetContainer::signal_dragNDropPlayback);

        for (VideoWidget* cell : {grid.getVideoWidget(1), popout.getVideoWidget(7)}) {
            cell->SetLiveVideoSource(kDevice, "3", 1);
            QCOMPARE(cell->GetIpAddress(), QString("10.1.1.9"));
            QCOMPARE(cell->GetProtocol(), QString("lapi"));
            // The handler never sets a password, so the URL carries the user with an empty
            // password.
            QCOMPARE(fakeOf(cell)->currentUrl, YVN::LiveStreamingSource::MakeUriWithLogin(uri(3), "admin", ""));
        }
        // One login look-up per cell: one from the grid's own cell and one from the pop-out's.
        QCOMPARE(logins, 2);

        auto drop = [](VideoWidget* cell, const char* format, const QByteArray& payload) {
            QMimeData mime;
            mime.setData(format, payload);
            QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(cell, &enter);
            QDropEvent event(QPointF(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(cell, &event);
        };
        drop(popout.getVideoWidget(2), YVN::MimeOnvifDevice, YVN::MakeDevicePayload(kDevice));
        QCOMPARE(devices.size(), 1);
        QCOMPARE(devices.at(0).at(0).toString(), kDevice);
        // The signal carries the device token and the grid index of the cell it was dropped on,
        // cell 2 of the pop-out.
        QCOMPARE(devices.at(0).at(1).toInt(), 2);

        YVN::EventTimeSpan span;
        span.start = QDateTime(QDate(2019, 6, 1), QTime(10, 0));
        span.end = span.start.addSecs(60);
        drop(grid.getVideoWidget(3), YVN::MimePlaybackVideoSource, YVN::MakePlaybackSourcePayload(kDevice, "3", span));
        QCOMPARE(spans.size(), 1);
        QCOMPARE(spans.at(0).at(1).toString(), QString("3"));
        // Argument 1 is the video source and argument 2 is the grid index of the target cell.
        QCOMPARE(spans.at(0).at(2).toInt(), 3);
    }
};

QTEST_MAIN(TestVideoGrid)
#include "tst_videogrid.moc"
