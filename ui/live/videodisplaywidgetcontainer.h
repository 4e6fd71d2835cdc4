#pragma once

#include "core/records.h"
#include "core/streamingsource.h"

#include <QDateTime>
#include <QVector>
#include <QWidget>

class QGridLayout;
class QHBoxLayout;
class QTimer;
class VideoWidget;

// A grid of video cells: a fixed number of cells, made once, wired to the
// grid's broadcast signals, and placed for one of ten layouts. Cell k of
// cells() always carries grid index k; a swap exchanges two cells together
// with their bindings and streams.
//
// The grid knows nothing above it: every cell's look-ups and drops come out of
// the grid as its own signals of the same names (below), and whoever builds
// the grid's page connects them, the main window to its slots. The cells are
// children of the grid and live as long as it does.
//
// The cells are made after the grid, a few at a time from the event loop,
// so that building a page of 25 cells never holds the window up: from the
// first turn of the loop once the grid is shown, else a second after the grid
// was made (a page not in view leaves the window's start to what is); every
// operation that needs them (the look-ups, a layout, a binding) makes the
// rest at once. Until then a broadcast reaches the cells made so far, which
// are all free.
//
// Layout ids: 1..5 square ("1x1".."5x5"), 6..10 alternative ("Alt-1".."Alt-5").
class VideoDisplayWidgetContainer : public QWidget
{
    Q_OBJECT

public:
    // One cell's binding.
    struct AssignedVideoInfo
    {
        QString deviceToken;
        QString videoSourceToken;
        int substreamIndex = 0;
        int gridIndex = 0;
    };

    static constexpr int LayoutCount = 10;

    explicit VideoDisplayWidgetContainer(int cellCountArg, QWidget* parent = nullptr);

    // True for the ids 1 to 10.
    static bool IsValidLayoutId(int layoutId);
    // The number of cells a layout shows (1, 4, 9, 16, 25, 4, 4, 5, 6, 8); 0
    // for an id outside 1 to 10.
    static int CellsInLayout(int layoutId);

    VideoWidget* getVideoWidget(int gridIndexArg) const;
    VideoWidget* getVideoWidget(QString deviceTokenArg, QString videoSourceTokenArg) const;
    VideoWidget* GetNextUnassignedVideoWidget() const;
    // The cells in grid-index order, all of them; the grid owns them.
    const QVector<VideoWidget*>& GetCells() const;
    int GetCellCount() const { return cellCount; }
    // The current layout id; 0 until a layout has been built.
    int GetCurrentLayoutType() const { return layoutType; }
    // The number of cells the current layout placed; 0 before the first layout.
    int getActiveItemCount() const;
    QGridLayout* GetGridLayout() const { return gridLayout; }

    // Passes the look-ups and drops of another grid's cells (the pop-out's) on
    // as this grid's own, so that whoever serves this grid serves both; the
    // other grid frees a device's cells whenever this one does, and lets go of
    // a removed device with it.
    void PassOnRequestsOf(VideoDisplayWidgetContainer* other);

    // Stops and frees every cell.
    void ClearAllSelections();
    // Appends one record per cell, free cells included.
    void PopulateAssignedVideos(QVector<AssignedVideoInfo>& videosArg) const;
    // The layout id and the bound, visible cells, for a custom layout; the
    // description is left as it is.
    void PopulateLayoutCells(YVN::CustomLayout& layoutArg) const;

    void ClearLayout();
    void BuildLayout();
    void BuildLayout_Alt1();
    void BuildLayout_Alt2();
    void BuildLayout_Alt3();
    void BuildLayout_Alt4();
    void BuildLayout_Alt5();

signals:
    void signal_startPlayback_all(QDateTime timeArg);
    void signal_pause_all();
    void signal_start_all();
    void signal_stop_all();

    // A cell's synchronous look-ups (see VideoWidget), passed on within the
    // cell's emit: the receiver must be connected with Qt::DirectConnection and
    // fill the reference arguments before it returns.
    void signal_get_login(QString deviceTokenArg, QString& usernameArg, QString& passwordArg, QString& ipArg,
                          int& portArg, QString& protocolArg);
    void signal_get_configured_host(QString deviceTokenArg, QString& hostArg);
    void signal_get_video_source(QString deviceTokenArg, QString videoSourceTokenArg,
                                 YVN::LiveStreamingSource& sourceInfoArg);
    // A device, a video source or a recorded span dropped on a cell.
    void signal_dragNDropDevice(QString tokenArg, int gridIndexArg);
    void signal_dragNDropSource(QString deviceTokenArg, QString videoSourceTokenArg, int streamIndexArg,
                                int gridIndexArg);
    void signal_dragNDropPlayback(QString deviceTokenArg, QString videoSourceTokenArg, int gridIndexArg,
                                  YVN::EventTimeSpan spanArg);
    // A cell's VideoWidget::signal_playback_progress, passed on (from every
    // cell, also the ones made later).
    void signal_playback_progress(QString deviceTokenArg, QString videoSourceTokenArg, int gridIndexArg,
                                  qlonglong positionArg);
    // slot_free_device_cells has freed this grid's cells of the device.
    void signal_device_cells_freed(QString deviceTokenArg);
    // slot_device_removed has freed this grid's cells of the device.
    void signal_device_removed(QString deviceTokenArg);

public slots:
    // Stops and frees every cell bound to the device (live or playback), and
    // closes the full-screen copies of the cells that show it: the sources
    // and addresses the cells hold are no longer the device's. A running PTZ
    // move is stopped. A freed cell waits for a new drop.
    void slot_free_device_cells(QString deviceTokenArg);
    // The device was removed: its cells are freed as by slot_free_device_cells,
    // but nothing more reaches the device: the PTZ commands for it still
    // waiting in any cell or on their way (a running move's stop among them)
    // are dropped.
    void slot_device_removed(QString deviceTokenArg);
    // Binds the cells named by the records and applies the layout id; records
    // with an empty token or a grid index outside the grid, and a layout id
    // outside 1 to 10, are skipped with a log line.
    void slot_assign_videos(QVector<VideoDisplayWidgetContainer::AssignedVideoInfo>& videosArg, int layoutTypeArg);
    // Exchanges the cells at the two grid indexes; an index outside the grid
    // changes nothing.
    void slot_item_swap(int item1_arg, int item2_arg);
    void slot_setLayout1();
    void slot_setLayout2();
    void slot_setLayout3();
    void slot_setLayout4();
    void slot_setLayout5();
    void slot_setLayoutAlt1();
    void slot_setLayoutAlt2();
    void slot_setLayoutAlt3();
    void slot_setLayoutAlt4();
    void slot_setLayoutAlt5();

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Placement
    {
        int row;
        int column;
        int rowSpan;
        int columnSpan;
    };

    void setLayoutType(int layoutId);
    void place(const QVector<Placement>& placements);
    // Makes the cells not made yet: all of them, or those that fit in a
    // short slice (then the rest follows from the event loop).
    void MakeCells(bool all) const;
    VideoWidget* MakeCell(int gridIndex) const;
    // The next slice of cells within delayMs (sooner if one is due sooner).
    void QueueCells(int delayMs) const;

    // How long the cells of a grid that is not shown wait.
    static constexpr int HiddenCellsDelayMs = 1000;

    // Children of the grid, made by MakeCells (also from const look-ups).
    mutable QVector<VideoWidget*> cells;
    QTimer* cellsTimer = nullptr;
    int cellCount = 0;
    int layoutType = 0;
    QHBoxLayout* outerLayout = nullptr;
    QGridLayout* gridLayout = nullptr;
};
