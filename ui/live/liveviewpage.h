#pragma once

#include "core/records.h"

#include <QVector>
#include <QWidget>

class QHBoxLayout;
class QMenu;
class QPushButton;
class QToolBar;
class QVBoxLayout;
class VideoDisplayWidgetContainer;

// Page 1: live video in a grid of 25 cells, with a "Grid Layouts" menu and a
// pop-out button above it. The page reports a chosen layout through
// signal_standard_layout_selected; the main window applies it to the grid
// that getLiveViewContainer() hands out.
class LiveViewPage : public QWidget
{
    Q_OBJECT

public:
    explicit LiveViewPage(QWidget* parent = nullptr);

    VideoDisplayWidgetContainer* getLiveViewContainer() const { return liveViewContainer; }
    // Replaces the page's copy of the stored custom layouts.
    void SetCustomLayouts(QVector<YVN::CustomLayout> layoutsArg);
    const QVector<YVN::CustomLayout>& GetCustomLayouts() const { return customLayouts; }
    // Sets the live grid to a layout id (1 to 10); any other id is logged and ignored.
    void SetLayoutType(int layoutIdArg);

    QPushButton* GetPopoutButton() const { return buttonPopout; }
    QPushButton* GetGridLayoutsButton() const { return buttonGridLayouts; }
    QMenu* GetGridLayoutMenu() const { return gridLayoutMenu; }
    QToolBar* GetGridLayoutToolBar() const { return gridLayoutToolBar; }

    void CreateLayoutToolbar_Standard();

signals:
    void signal_standard_layout_selected(int visibleCellCountArg, int layoutIdArg);
    void signal_add_custom_layout(YVN::CustomLayout layoutArg);
    void signal_custom_layout_selected(YVN::CustomLayout layoutArg);
    void signal_remove_custom_layout(YVN::CustomLayout layoutArg);

public slots:
    void slot_gridLayoutsClicked();
    // Opens a new window with a 25-cell grid showing the live grid's cells in
    // its layout; the window is released when it is closed.
    void slot_popout_live_container();
    void slot_custom_layout_removed(YVN::CustomLayout layoutArg);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QVector<YVN::CustomLayout> customLayouts;
    VideoDisplayWidgetContainer* liveViewContainer = nullptr;
    QPushButton* buttonPopout = nullptr;
    QPushButton* buttonGridLayouts = nullptr;
    QHBoxLayout* headerLayout = nullptr;
    QVBoxLayout* pageLayout = nullptr;
    QToolBar* gridLayoutToolBar = nullptr;
    QMenu* gridLayoutMenu = nullptr;
};
