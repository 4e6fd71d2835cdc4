/*
 * Keeps a fixed number of VideoWidget cells and places them in a QGridLayout for one of ten layout
 * ids. The cells are made lazily: a single-shot timer makes them in short time slices, and every
 * accessor that needs them goes through GetCells() or MakeCells(true), which makes the rest at
 * once. The grid's broadcast signals reach each cell through connections made in MakeCell. Each
 * cell's look-ups and drops leave the grid as the grid's own signals. A swap exchanges two cells
 * in the vector together with their grid indexes, so position k always holds grid index k, and
 * then rebuilds the layout.
 */
#include "ui/live/videodisplaywidgetcontainer.h"
#include "core/logging.h"

#include "ui/live/videowidget.h"

#include <QElapsedTimer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QTimer>

namespace {

// The look-ups and drops of a cell (or of another grid) become the same
// signals of the grid, signal to signal: the look-ups stay synchronous all the
// way up.
template <typename Source>
void passOnRequests(Source* from, VideoDisplayWidgetContainer* to)
{
    using Grid = VideoDisplayWidgetContainer;
    // A direct connection runs the grid's receivers inside the cell's own emit, so the reference
    // arguments are filled before that emit returns; over a queued hop the answers would not reach
    // the cell.
    QObject::connect(from, &Source::signal_get_login, to, &Grid::signal_get_login, Qt::DirectConnection);
    QObject::connect(from, &Source::signal_get_configured_host, to, &Grid::signal_get_configured_host,
                     Qt::DirectConnection);
    QObject::connect(from, &Source::signal_get_video_source, to, &Grid::signal_get_video_source, Qt::DirectConnection);
    // The drops carry no answer back to the sender, so they keep the default connection type.
    QObject::connect(from, &Source::signal_dragNDropDevice, to, &Grid::signal_dragNDropDevice);
    QObject::connect(from, &Source::signal_dragNDropSource, to, &Grid::signal_dragNDropSource);
    QObject::connect(from, &Source::signal_dragNDropPlayback, to, &Grid::signal_dragNDropPlayback);
}

// Every made cell lets go of the device (cells not made yet are free and
// have no copies); false, and nothing done, for an empty token.
bool letGoOfDevice(const QVector<VideoWidget*>& cells, const QString& deviceToken, VideoWidget::LetGo how)
{
    // With an empty token no cell is touched and the callers emit nothing, so nothing is relayed
    // on to a linked grid either.
    if (deviceToken.isEmpty())
        return false;
    // Only the cells made so far are visited (the vector itself, not GetCells()), so freeing a
    // device never makes new cells.
    for (VideoWidget* cell : cells)
        cell->LetGoOfDevice(deviceToken, how);
    return true;
}

} // namespace

// A negative count is clamped to 0 (for example -3 becomes 0); QueueCells and MakeCells then do
// nothing.
VideoDisplayWidgetContainer::VideoDisplayWidgetContainer(int cellCountArg, QWidget* parent)
    : QWidget(parent)
    , cellCount(qMax(0, cellCountArg))
{
    outerLayout = new QHBoxLayout();
    outerLayout->setContentsMargins(0, 0, 0, 0);
    setLayout(outerLayout);

    // The cells follow from the event loop (or at once when asked for): from
    // the first turn when the grid is shown, else once the window's start is
    // over, so that a page not in view does not hold up what is.
    cells.reserve(cellCount);
    // One single-shot timer serves every slice; restarting it replaces whatever delay was pending.
    cellsTimer = new QTimer(this);
    cellsTimer->setSingleShot(true);
    connect(cellsTimer, &QTimer::timeout, this, [this] { MakeCells(false); });
    // The slow path is queued first; showEvent can pull it forward to 0 ms.
    QueueCells(HiddenCellsDelayMs);
}

void VideoDisplayWidgetContainer::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Called on every show; once all cells exist, QueueCells returns at once.
    QueueCells(0);
}

void VideoDisplayWidgetContainer::QueueCells(int delayMs) const
{
    // The timer is kept when it fires no later than asked. For example, 300 ms left and a request
    // for 0 gives 300 > 0, so it is restarted at 0. A later request for 1000 while 0 ms is pending
    // keeps the pending one.
    if (cells.size() >= cellCount || (cellsTimer->isActive() && cellsTimer->remainingTime() <= delayMs))
        return;
    cellsTimer->start(delayMs);
}

VideoWidget* VideoDisplayWidgetContainer::MakeCell(int gridIndex) const
{
    // The const look-ups make cells too; `cells` is mutable, but connect and the parent argument
    // need a non-const grid.
    auto* grid = const_cast<VideoDisplayWidgetContainer*>(this);
    // Children from the start, so that the grid owns every cell, also the
    // ones no layout ever places; hidden until a layout places them.
    auto* cell = new VideoWidget(QString(), gridIndex, grid);
    // The cell stays out of view until place() adds it to the grid layout and shows it.
    cell->hide();
    connect(cell, &VideoWidget::signal_item_swap, grid, &VideoDisplayWidgetContainer::slot_item_swap);
    // These broadcast connections are made when the cell is created, so a broadcast emitted before
    // that never reaches it.
    connect(grid, &VideoDisplayWidgetContainer::signal_startPlayback_all, cell, &VideoWidget::slot_startPlayback);
    connect(grid, &VideoDisplayWidgetContainer::signal_start_all, cell, &VideoWidget::slot_start);
    connect(grid, &VideoDisplayWidgetContainer::signal_stop_all, cell, &VideoWidget::slot_stop);
    connect(grid, &VideoDisplayWidgetContainer::signal_pause_all, cell, &VideoWidget::slot_pause);
    // The progress signal is forwarded signal to signal, so receivers connected to the grid hear
    // from every cell, whenever it was made.
    connect(cell, &VideoWidget::signal_playback_progress, grid, &VideoDisplayWidgetContainer::signal_playback_progress);
    passOnRequests(cell, grid);
    return cell;
}

void VideoDisplayWidgetContainer::MakeCells(bool all) const
{
    // A slice: a few milliseconds, at least one cell, then the event loop.
    constexpr qint64 sliceNs = 4 * 1000 * 1000;
    // The slice is checked only after an append, so each call makes at least one cell. With 25
    // cells at about 1 ms each, roughly five are made per slice before the rest is queued.
    QElapsedTimer slice;
    slice.start();
    while (cells.size() < cellCount) {
        cells.append(MakeCell(cells.size()));
        // The `cells.size() < cellCount` test keeps an empty slice from being queued after the
        // last cell.
        if (!all && cells.size() < cellCount && slice.nsecsElapsed() > sliceNs) {
            QueueCells(0);
            return;
        }
    }
}

const QVector<VideoWidget*>& VideoDisplayWidgetContainer::GetCells() const
{
    // Callers always see cellCount entries, in grid-index order.
    MakeCells(true);
    return cells;
}

void VideoDisplayWidgetContainer::PassOnRequestsOf(VideoDisplayWidgetContainer* other)
{
    // The other grid's cells' requests now pass through both grids. The two connections below make
    // this grid's frees reach the other grid, but not the other way round.
    passOnRequests(other, this);
    connect(this, &VideoDisplayWidgetContainer::signal_device_cells_freed, other,
            &VideoDisplayWidgetContainer::slot_free_device_cells);
    connect(this, &VideoDisplayWidgetContainer::signal_device_removed, other,
            &VideoDisplayWidgetContainer::slot_device_removed);
}

bool VideoDisplayWidgetContainer::IsValidLayoutId(int layoutId)
{
    // Example: 0 and 11 are false; 1 and 10 are true.
    return layoutId >= 1 && layoutId <= LayoutCount;
}

int VideoDisplayWidgetContainer::CellsInLayout(int layoutId)
{
    static const int counts[LayoutCount] = {1, 4, 9, 16, 25, 4, 4, 5, 6, 8};
    // The array is indexed by id - 1. For example, id 8 reads counts[7] = 5, which matches the
    // five placements of BuildLayout_Alt3.
    return IsValidLayoutId(layoutId) ? counts[layoutId - 1] : 0;
}

VideoWidget* VideoDisplayWidgetContainer::getVideoWidget(int gridIndexArg) const
{
    // A linear scan; because a swap keeps the grid index equal to the position, this finds
    // cells.at(gridIndexArg) whenever it exists.
    for (VideoWidget* cell : GetCells()) {
        if (cell->GetGridIndex() == gridIndexArg)
            return cell;
    }
    return nullptr;
}

VideoWidget* VideoDisplayWidgetContainer::getVideoWidget(QString deviceTokenArg, QString videoSourceTokenArg) const
{
    for (VideoWidget* cell : GetCells()) {
        if (cell->GetDeviceToken() == deviceTokenArg && cell->GetVideoSourceToken() == videoSourceTokenArg)
            return cell;
    }
    return nullptr;
}

// Returns the free cell with the lowest grid index, or null when every cell is bound or the grid
// has no cells.
VideoWidget* VideoDisplayWidgetContainer::GetNextUnassignedVideoWidget() const
{
    for (VideoWidget* cell : GetCells()) {
        if (cell->GetDeviceToken().isEmpty())
            return cell;
    }
    return nullptr;
}

int VideoDisplayWidgetContainer::getActiveItemCount() const
{
    // Counts the layout items that place() added, which is at most min(placements, cells).
    return gridLayout ? gridLayout->count() : 0;
}

void VideoDisplayWidgetContainer::ClearAllSelections()
{
    for (VideoWidget* cell : GetCells())
        cell->slot_button_clear();
}

void VideoDisplayWidgetContainer::slot_free_device_cells(QString deviceTokenArg)
{
    // The signal is emitted only for a non-empty token, and through PassOnRequestsOf it makes a
    // linked grid free its cells too.
    if (letGoOfDevice(cells, deviceTokenArg, VideoWidget::LetGo::StopMoves))
        emit signal_device_cells_freed(deviceTokenArg);
}

void VideoDisplayWidgetContainer::slot_device_removed(QString deviceTokenArg)
{
    // SendNothing makes each cell drop its pending PTZ commands for the device before the clear.
    if (letGoOfDevice(cells, deviceTokenArg, VideoWidget::LetGo::SendNothing))
        emit signal_device_removed(deviceTokenArg);
}

void VideoDisplayWidgetContainer::PopulateAssignedVideos(QVector<AssignedVideoInfo>& videosArg) const
{
    // Yields one record per cell in grid order, so a grid of 9 appends exactly 9 records.
    for (VideoWidget* cell : GetCells()) {
        AssignedVideoInfo info;
        info.deviceToken = cell->GetDeviceToken();
        info.videoSourceToken = cell->GetVideoSourceToken();
        info.substreamIndex = cell->GetSubstreamIndex();
        info.gridIndex = cell->GetGridIndex();
        videosArg.append(info);
    }
}

void VideoDisplayWidgetContainer::PopulateLayoutCells(YVN::CustomLayout& layoutArg) const
{
    layoutArg.cells.clear();
    layoutArg.layoutId = layoutType;
    for (VideoWidget* cell : GetCells()) {
        // Free cells are skipped, and so are cells the current layout did not place, since
        // ClearLayout hid them.
        if (cell->GetDeviceToken().isEmpty() || !cell->isVisible())
            continue;
        YVN::LayoutCell entry;
        entry.deviceId = cell->GetDeviceToken();
        entry.videoSourceId = cell->GetVideoSourceToken();
        entry.mediaProfileIndex = cell->GetSubstreamIndex();
        entry.gridIndex = cell->GetGridIndex();
        layoutArg.cells.append(entry);
    }
}

void VideoDisplayWidgetContainer::slot_assign_videos(QVector<AssignedVideoInfo>& videosArg, int layoutTypeArg)
{
    // Records are applied in order, so a later record for the same grid index replaces the earlier
    // binding.
    for (const AssignedVideoInfo& info : videosArg) {
        if (info.deviceToken.isEmpty() || info.videoSourceToken.isEmpty())
            continue;
        // getVideoWidget goes through GetCells(), so every cell exists before the look-up.
        VideoWidget* cell = getVideoWidget(info.gridIndex);
        if (!cell) {
            qCWarning(lcUi) << Q_FUNC_INFO << ", ERROR: no cell with grid index" << info.gridIndex << "in a grid of"
                            << cellCount;
            continue;
        }
        cell->SetLiveVideoSource(info.deviceToken, info.videoSourceToken, info.substreamIndex);
    }
    // The bindings are already applied when the id is checked, so an invalid id still binds the
    // cells and only leaves the layout as it was.
    if (!IsValidLayoutId(layoutTypeArg)) {
        qCWarning(lcUi) << Q_FUNC_INFO << ", ERROR: invalid layout id" << layoutTypeArg << ", layout left as it is";
        return;
    }
    setLayoutType(layoutTypeArg);
}

void VideoDisplayWidgetContainer::slot_item_swap(int item1_arg, int item2_arg)
{
    // Equal indexes return before MakeCells, so a self-swap never forces the cells to be made.
    if (item1_arg == item2_arg)
        return;
    // With every cell made, any index from 0 to cellCount - 1 is valid.
    MakeCells(true);
    if (item1_arg < 0 || item1_arg >= cells.size() || item2_arg < 0 || item2_arg >= cells.size()) {
        qCWarning(lcUi) << Q_FUNC_INFO << ", ERROR: swap of" << item1_arg << "and" << item2_arg
                        << "outside a grid of" << cells.size() << "cells, ignored";
        return;
    }
    VideoWidget* first = cells.at(item1_arg);
    VideoWidget* second = cells.at(item2_arg);
    // Swapping the indexes keeps position equal to grid index. Example: swap(0, 3) moves cell B
    // (index 3) to position 0 with index 0, and cell A to position 3 with index 3.
    const int firstIndex = first->GetGridIndex();
    first->SetGridIndex(second->GetGridIndex());
    second->SetGridIndex(firstIndex);
    cells[item1_arg] = second;
    cells[item2_arg] = first;
    // Before the first layout nothing is placed, so there is nothing to rebuild.
    if (gridLayout)
        BuildLayout();
}

void VideoDisplayWidgetContainer::setLayoutType(int layoutId)
{
    // The id is not checked here: BuildLayout treats ids above 10 as an empty layout and ids of 1
    // or less as one cell.
    layoutType = layoutId;
    BuildLayout();
}

void VideoDisplayWidgetContainer::slot_setLayout1() { setLayoutType(1); }
void VideoDisplayWidgetContainer::slot_setLayout2() { setLayoutType(2); }
void VideoDisplayWidgetContainer::slot_setLayout3() { setLayoutType(3); }
void VideoDisplayWidgetContainer::slot_setLayout4() { setLayoutType(4); }
void VideoDisplayWidgetContainer::slot_setLayout5() { setLayoutType(5); }
void VideoDisplayWidgetContainer::slot_setLayoutAlt1() { setLayoutType(6); }
void VideoDisplayWidgetContainer::slot_setLayoutAlt2() { setLayoutType(7); }
void VideoDisplayWidgetContainer::slot_setLayoutAlt3() { setLayoutType(8); }
void VideoDisplayWidgetContainer::slot_setLayoutAlt4() { setLayoutType(9); }
void VideoDisplayWidgetContainer::slot_setLayoutAlt5() { setLayoutType(10); }

void VideoDisplayWidgetContainer::ClearLayout()
{
    qCDebug(lcUi) << Q_FUNC_INFO;
    if (gridLayout) {
        // takeAt(0) empties the layout from the front. Deleting the item frees only the layout
        // entry; the widget is hidden but stays a child of the grid.
        while (QLayoutItem* item = gridLayout->takeAt(0)) {
            if (QWidget* widget = item->widget())
                widget->hide();
            delete item;
        }
        // Building a fresh layout drops the previous layout's row and column stretches; reusing
        // the old one would keep stretch on rows the new layout leaves empty.
        delete gridLayout;
    }
    gridLayout = new QGridLayout();
    setContentsMargins(1, 1, 1, 1);
    gridLayout->setSpacing(1);
    gridLayout->setHorizontalSpacing(2);
    gridLayout->setVerticalSpacing(2);
    // The new grid layout is nested inside the outer layout the constructor installed.
    outerLayout->addLayout(gridLayout);
}

void VideoDisplayWidgetContainer::place(const QVector<Placement>& placements)
{
    MakeCells(true);
    // Extra placements are ignored. For example, a grid of 4 cells asked for layout 3 (9
    // placements) shows only 4.
    for (int k = 0; k < placements.size() && k < cells.size(); ++k) {
        const Placement& p = placements.at(k);
        gridLayout->addWidget(cells.at(k), p.row, p.column, p.rowSpan, p.columnSpan);
        // Every grid row and column in use gets the same share of the space;
        // unused ones take none.
        for (int r = p.row; r < p.row + p.rowSpan; ++r)
            gridLayout->setRowStretch(r, 1);
        for (int c = p.column; c < p.column + p.columnSpan; ++c)
            gridLayout->setColumnStretch(c, 1);
        // Shown only after it is placed, so only placed cells are visible.
        cells.at(k)->show();
    }
}

void VideoDisplayWidgetContainer::BuildLayout()
{
    qCDebug(lcUi) << Q_FUNC_INFO;
    // Every build starts from an empty layout with all cells hidden.
    ClearLayout();
    switch (layoutType) {
    case 6: BuildLayout_Alt1(); return;
    case 7: BuildLayout_Alt2(); return;
    case 8: BuildLayout_Alt3(); return;
    case 9: BuildLayout_Alt4(); return;
    case 10: BuildLayout_Alt5(); return;
    default: break;
    }
    // Ids 6 to 10 have already returned, so this catches ids above 10; the layout stays empty.
    if (layoutType > LayoutCount)
        return;
    // Square layouts are n by n. For id 3, k = 5 goes to row 5/3 = 1, column 5%3 = 2.
    const int n = layoutType >= 2 ? layoutType : 1;
    QVector<Placement> placements;
    for (int k = 0; k < n * n; ++k)
        placements.append({k / n, k % n, 1, 1});
    place(placements);
}

void VideoDisplayWidgetContainer::BuildLayout_Alt1()
{
    qCDebug(lcUi) << Q_FUNC_INFO;
    // One 3x3 cell above three single cells in row 3.
    place({{0, 0, 3, 3}, {3, 0, 1, 1}, {3, 1, 1, 1}, {3, 2, 1, 1}});
}

void VideoDisplayWidgetContainer::BuildLayout_Alt2()
{
    qCDebug(lcUi) << Q_FUNC_INFO;
    // One 3x3 cell with three single cells down column 4. Column 3 gets no stretch, so it takes no
    // space.
    place({{0, 0, 3, 3}, {0, 4, 1, 1}, {1, 4, 1, 1}, {2, 4, 1, 1}});
}

void VideoDisplayWidgetContainer::BuildLayout_Alt3()
{
    qCDebug(lcUi) << Q_FUNC_INFO;
    // One cell of 3 rows by 4 columns above four single cells in row 3.
    place({{0, 0, 3, 4}, {3, 0, 1, 1}, {3, 1, 1, 1}, {3, 2, 1, 1}, {3, 3, 1, 1}});
}

void VideoDisplayWidgetContainer::BuildLayout_Alt4()
{
    qCDebug(lcUi) << Q_FUNC_INFO;
    // Two 2x2 cells, at rows 0 and 2, each with two single cells to its right in column 2: six in
    // all.
    place({{0, 0, 2, 2}, {0, 2, 1, 1}, {1, 2, 1, 1}, {2, 0, 2, 2}, {2, 2, 1, 1}, {3, 2, 1, 1}});
}

void VideoDisplayWidgetContainer::BuildLayout_Alt5()
{
    qCDebug(lcUi) << Q_FUNC_INFO;
    // One 3x3 cell, three single cells down column 3, and four along row 3: eight in all.
    place({{0, 0, 3, 3}, {0, 3, 1, 1}, {1, 3, 1, 1}, {2, 3, 1, 1}, {3, 0, 1, 1}, {3, 1, 1, 1}, {3, 2, 1, 1},
           {3, 3, 1, 1}});
}
