#pragma once

#include "core/records.h"
#include "ui/common/userinteraction.h"

#include <QMenu>
#include <QPointer>
#include <QVector>
#include <QWidget>

class QHBoxLayout;
class QPushButton;
class QToolBar;
class QVBoxLayout;
class VideoDisplayWidgetContainer;

// Page 1: live video in a grid of 25 cells, with the "Custom Views" and
// "Grid Layouts" menus and a pop-out button above it. The page reports a
// chosen layout through signal_standard_layout_selected; the main window
// applies it to the grid that getLiveViewContainer() hands out.
//
// "Custom Views" opens a menu built anew at every opening from the page's copy
// of the stored custom layouts: "Add to Custom Layouts" (asks for a name and
// emits signal_add_custom_layout with the visible grid), then one entry per
// layout that emits signal_custom_layout_selected, each with a delete button
// that asks first and emits signal_remove_custom_layout. The page never edits
// its copy itself: the main window hands it the new list (SetCustomLayouts)
// after every save. The menu and its entries belong to the menu, which is
// deleted once it has closed, chosen from or not.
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

    // How the page asks the user (name of a new layout, removal); new pages
    // take UserInteraction::defaults().
    void setUserInteraction(const UserInteraction& interactionArg) { interaction = interactionArg; }

    QPushButton* GetPopoutButton() const { return buttonPopout; }
    QPushButton* GetCustomViewsButton() const { return buttonCustomViews; }
    // The open "Custom Views" menu; null while none is open.
    QMenu* GetCustomViewsMenu() const { return customViewsMenu; }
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
    void slot_add_to_custom_layouts(YVN::CustomLayout layoutArg);
    void slot_customLayoutsClicked(bool checkedArg);
    // Builds and opens the "Custom Views" menu below its button.
    void slot_custom_layout_button_clicked();
    // Asks for a description and emits signal_add_custom_layout with the live
    // grid's layout id and visible bound cells; an empty grid and Cancel emit nothing.
    void slot_addCustomLayoutClicked();
    // Emits signal_custom_layout_selected with the sender's "CustomLayout".
    void slot_customLayoutSelected();
    // Asks whether to remove the sender's "CustomLayout"; on Yes emits
    // signal_remove_custom_layout.
    void slot_custom_layout_button_remove_clicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QVector<YVN::CustomLayout> customLayouts;
    VideoDisplayWidgetContainer* liveViewContainer = nullptr;
    QPushButton* buttonPopout = nullptr;
    QPushButton* buttonCustomViews = nullptr;
    QPushButton* buttonGridLayouts = nullptr;
    QHBoxLayout* headerLayout = nullptr;
    QVBoxLayout* pageLayout = nullptr;
    QToolBar* gridLayoutToolBar = nullptr;
    QMenu* gridLayoutMenu = nullptr;
    QPointer<QMenu> customViewsMenu; // child of the page while open
    UserInteraction interaction = UserInteraction::defaults();
};
