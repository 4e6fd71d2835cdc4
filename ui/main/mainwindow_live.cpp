// MainWindow: the live view's side of the hub: devices and sources dropped on
// video cells, recorded spans dropped on playback cells, the custom layouts
// and the choice of a grid layout.

#include "ui/main/mainwindow.h"

#include "core/customlayoutsfile.h"
#include "core/logging.h"
#include "ui/live/liveviewpage.h"
#include "ui/live/videodisplaywidgetcontainer.h"
#include "ui/live/videowidget.h"
#include "ui/playback/playbackwhenpage.h"

#include <QMessageBox>

#include <limits>

namespace {

// Applies a layout id (1 to 5 square, 6 to 10 alternative) to a grid; false
// for any other id, which leaves the grid as it is.
bool applyLayoutId(VideoDisplayWidgetContainer* grid, int layoutId)
{
    // A null grid, as slot_grid_layout_selected passes when there is no live page, is treated like
    // an unknown id: nothing changes and false comes back.
    if (!grid)
        return false;
    using Slot = void (VideoDisplayWidgetContainer::*)();
    // Ids map to this table by position: id 1 is index 0 (slot_setLayout1), and id 7 is index 6
    // (slot_setLayoutAlt2). The table is built once, on the first call.
    static const Slot layoutSlots[] = {
        &VideoDisplayWidgetContainer::slot_setLayout1,    &VideoDisplayWidgetContainer::slot_setLayout2,
        &VideoDisplayWidgetContainer::slot_setLayout3,    &VideoDisplayWidgetContainer::slot_setLayout4,
        &VideoDisplayWidgetContainer::slot_setLayout5,    &VideoDisplayWidgetContainer::slot_setLayoutAlt1,
        &VideoDisplayWidgetContainer::slot_setLayoutAlt2, &VideoDisplayWidgetContainer::slot_setLayoutAlt3,
        &VideoDisplayWidgetContainer::slot_setLayoutAlt4, &VideoDisplayWidgetContainer::slot_setLayoutAlt5,
    };
    // The check keeps the index inside the ten entries, so an id of 0 or 11 returns before any
    // slot is called.
    if (layoutId < 1 || layoutId > 10)
        return false;
    (grid->*layoutSlots[layoutId - 1])();
    return true;
}

} // namespace

// MARK: - Drops

void MainWindow::slot_dragNDrop_Live_Device(QString deviceTokenArg, int startingGridIndexArg)
{
    qCDebug(lcUi) << "void MainWindow::slot_dragNDrop_Live_Device(QString, int)"
                  << "dev=" << deviceTokenArg << ", grid index=" << startingGridIndexArg;

    // An unknown token ends the drop before any source is looked at or any cell is touched.
    DeviceConfiguration* device = getDeviceConfiguration(deviceTokenArg);
    if (!device) {
        qCWarning(lcUi) << "*** ERROR - "
                        << "void MainWindow::slot_dragNDrop_Live_Device(QString, int)"
                        << ", Could not find device for token:" << deviceTokenArg;
        return;
    }
    // Tokens first: starting a cell looks the device up again.
    QStringList sourceTokens;
    for (const YVN::LiveStreamingSource& source : qAsConst(device->liveSources))
        sourceTokens << source.token;

    // The index is held in a qint64 so that the increment cannot overflow. A start of 2 with three
    // sources fills cells 2, 3 and 4.
    qint64 gridIndex = startingGridIndexArg;
    for (const QString& sourceToken : qAsConst(sourceTokens)) {
        // An index above the int range becomes -1, which slot_dragNDrop_Live_Source rejects, so
        // sources past that point are not placed.
        const int index = (gridIndex >= 0 && gridIndex <= std::numeric_limits<int>::max()) ? int(gridIndex) : -1;
        // The third argument is not read by slot_dragNDrop_Live_Source.
        slot_dragNDrop_Live_Source(deviceTokenArg, sourceToken, 1, index);
        ++gridIndex;
    }
}

// Puts one source of a device into one live cell after checking, in turn, the device, the cell and
// the source. The first check that fails is logged, and the drop ends with the cell unchanged. The
// unnamed int is not used; the cell always gets 1 as its last argument.
void MainWindow::slot_dragNDrop_Live_Source(QString deviceTokenArg, QString videoSourceTokenArg, int,
                                            int gridIndexArg)
{
    qCDebug(lcUi) << "void MainWindow::slot_dragNDrop_Live_Source(QString, QString, int, int)"
                  << "dev=" << deviceTokenArg << ", src=" << videoSourceTokenArg << ", grid index=" << gridIndexArg;

    DeviceConfiguration* device = getDeviceConfiguration(deviceTokenArg);
    if (!device) {
        qCWarning(lcUi) << Q_FUNC_INFO << ", ERROR: Device token not found!";
        return;
    }
    VideoDisplayWidgetContainer* grid = liveViewPage ? liveViewPage->getLiveViewContainer() : nullptr;
    VideoWidget* cell = nullptr;
    // The index is checked against GetCellCount before the widget is asked for, so a negative or
    // too large index never reaches getVideoWidget.
    if (grid && gridIndexArg >= 0 && gridIndexArg < grid->GetCellCount())
        cell = grid->getVideoWidget(gridIndexArg);
    if (!cell) {
        qCWarning(lcUi) << Q_FUNC_INFO << ", ERROR: Video widget not found! index=" << gridIndexArg;
        return;
    }
    // The source must be in this device's stored list, so the token of another device's source
    // fails here.
    if (!device->GetLiveStreamingSource(videoSourceTokenArg)) {
        qCWarning(lcUi) << Q_FUNC_INFO << ", ERROR: Video source not found! token=" << videoSourceTokenArg;
        return;
    }
    cell->SetLiveVideoSource(deviceTokenArg, videoSourceTokenArg, 1);
}

// MARK: - Custom layouts

void MainWindow::LoadCustomLayouts()
{
    qCDebug(lcUi) << Q_FUNC_INFO;
    // Fills customLayouts from the file; the page is then given the list as it stands after the
    // load.
    YVN::LoadCustomLayouts(customLayoutsFileName, customLayouts);
    if (liveViewPage)
        liveViewPage->SetCustomLayouts(customLayouts);
}

// Writes customLayouts to the file and shows the same list on the live page. The page is updated
// even when the write fails, which is only logged.
void MainWindow::SaveCustomLayouts()
{
    qCDebug(lcUi) << Q_FUNC_INFO;
    if (!YVN::SaveCustomLayouts(customLayoutsFileName, customLayouts))
        qCCritical(lcUi) << Q_FUNC_INFO << ", ERROR: the custom layouts could not be saved";
    if (liveViewPage)
        liveViewPage->SetCustomLayouts(customLayouts);
}

void MainWindow::slot_add_custom_layout(YVN::CustomLayout layoutArg)
{
    qCDebug(lcUi) << Q_FUNC_INFO;
    // Taken by reference so that an overwrite changes the stored entry in place and it keeps its
    // position in the list.
    for (YVN::CustomLayout& stored : customLayouts) {
        // Names match without regard to case, so 'Lobby' and 'LOBBY' count as the same layout.
        if (stored.description.compare(layoutArg.description, Qt::CaseInsensitive) != 0)
            continue;
        const QString question = "A custom layout named '" + layoutArg.description
                                 + "' already exists. Do you want to overwrite?";
        // Any answer other than Yes leaves both the list and the file as they were.
        if (interaction.askQuestion(this, "Warning", question) != QMessageBox::Yes)
            return;
        // The name is copied too, so the stored layout takes the casing of the new one.
        stored.description = layoutArg.description;
        stored.layoutId = layoutArg.layoutId;
        stored.cells = layoutArg.cells;
        SaveCustomLayouts();
        // Only the first layout with a matching name is overwritten.
        return;
    }
    // A name not yet stored goes at the end of the list and is saved at once.
    customLayouts.append(layoutArg);
    SaveCustomLayouts();
}

void MainWindow::slot_custom_layout_selected(YVN::CustomLayout layoutArg)
{
    qCDebug(lcUi) << Q_FUNC_INFO << ", Layout selected=" << layoutArg.description;
    VideoDisplayWidgetContainer* grid = liveViewPage ? liveViewPage->getLiveViewContainer() : nullptr;
    if (!grid)
        return;
    // Grid indexes and tokens come from the layouts file: cells that name no
    // cell, device or source are skipped.
    for (const YVN::LayoutCell& cell : layoutArg.cells) {
        // If the grid gives no widget for this index, the cell is skipped.
        VideoWidget* video = grid->getVideoWidget(cell.gridIndex);
        if (!video)
            continue;
        DeviceConfiguration* device = getDeviceConfiguration(cell.deviceId);
        if (!device || !device->GetLiveStreamingSource(cell.videoSourceId))
            continue;
        // Cells are filled before the layout is applied, so an unknown layout id leaves these
        // sources set and only logs a warning.
        video->SetLiveVideoSource(cell.deviceId, cell.videoSourceId, 1);
    }
    if (!applyLayoutId(grid, layoutArg.layoutId))
        qCWarning(lcUi) << Q_FUNC_INFO << ", ERROR: unknown layout id" << layoutArg.layoutId;
}

// Only the layout id decides the grid's shape. An id outside 1 to 10, or a missing live page,
// changes nothing and is not reported.
void MainWindow::slot_grid_layout_selected(int visibleCellsArg, int layoutIdArg)
{
    Q_UNUSED(visibleCellsArg);
    applyLayoutId(liveViewPage ? liveViewPage->getLiveViewContainer() : nullptr, layoutIdArg);
}

void MainWindow::slot_remove_custom_layout(YVN::CustomLayout layoutArg)
{
    qCDebug(lcUi) << Q_FUNC_INFO;
    for (int i = 0; i < customLayouts.size(); ++i) {
        // Layouts are compared with CustomLayout's own equality, and only the first equal entry is
        // removed.
        if (customLayouts.at(i) == layoutArg) {
            customLayouts.remove(i);
            break;
        }
    }
    // The file is written and the signal sent even when no stored layout matched.
    SaveCustomLayouts();
    emit signal_custom_layout_removed(layoutArg);
}
