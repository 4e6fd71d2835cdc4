/*
 * Builds the live page: a header row of buttons over a 25-cell VideoDisplayWidgetContainer, and a
 * grid-layout menu whose only content is a toolbar of LayoutSelectionButtons. A click on one of
 * those buttons reaches slot_gridLayoutsClicked, which reads the sender's layout id and emits it
 * together with that layout's cell count. Each click on "Custom Views" rebuilds its menu from
 * customLayouts. The entries and delete buttons carry their layout in a "CustomLayout" property,
 * which the selection and removal slots read back through sender(). All questions to the user go
 * through the interaction member.
 */
#include "ui/live/liveviewpage.h"
#include "core/logging.h"

#include "ui/live/customlayoutaction.h"
#include "ui/live/getsingletextbox.h"
#include "ui/live/layoutselectionbutton.h"
#include "ui/live/videodisplaywidgetcontainer.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSpacerItem>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWidgetAction>

LiveViewPage::LiveViewPage(QWidget* parent)
    : QWidget(parent)
{
    headerLayout = new QHBoxLayout();
    pageLayout = new QVBoxLayout();
    buttonPopout = new QPushButton();
    buttonCustomViews = new QPushButton();
    buttonGridLayouts = new QPushButton();

    connect(buttonCustomViews, &QPushButton::clicked, this, &LiveViewPage::slot_custom_layout_button_clicked);

    QIcon popoutIcon;
    // With four sizes, QIcon can pick the closest pixmap for whatever icon size the button ends up
    // using.
    for (int size : {128, 64, 32, 16})
        popoutIcon.addPixmap(QPixmap(QString(":images/sized/%1/fullscreen").arg(size)), QIcon::Normal, QIcon::Off);
    buttonPopout->setIcon(popoutIcon);
    buttonPopout->setMinimumSize(64, 64);
    buttonPopout->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);

    buttonCustomViews->setText("Custom Views");
    buttonGridLayouts->setText("Grid Layouts");
    buttonCustomViews->setObjectName("livepage_button_customlayouts");
    buttonGridLayouts->setObjectName("livepage_button_gridlayouts");

    // 25 cells is enough for the 5x5 entry of the layout toolbar.
    liveViewContainer = new VideoDisplayWidgetContainer(25, nullptr);

    buttonGridLayouts->setCheckable(true);
    connect(buttonGridLayouts, &QPushButton::clicked, this, &LiveViewPage::slot_gridLayoutsClicked);

    headerLayout->addItem(new QSpacerItem(1, 1, QSizePolicy::Expanding, QSizePolicy::Minimum));
    headerLayout->addWidget(buttonCustomViews);
    // This fixed gap of 80 pixels is the only spacing between the two menu buttons; the expanding
    // spacers centre the pair.
    headerLayout->addItem(new QSpacerItem(80, 1, QSizePolicy::Fixed, QSizePolicy::Minimum));
    headerLayout->addWidget(buttonGridLayouts);
    headerLayout->addItem(new QSpacerItem(1, 1, QSizePolicy::Expanding, QSizePolicy::Minimum));
    headerLayout->addWidget(buttonPopout);
    pageLayout->addLayout(headerLayout);

    connect(buttonPopout, &QPushButton::clicked, this, &LiveViewPage::slot_popout_live_container);

    liveViewContainer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* gridRow = new QHBoxLayout();
    gridRow->addWidget(liveViewContainer);
    pageLayout->addLayout(gridRow);
    setLayout(pageLayout);

    // This runs last because it attaches its menu to buttonGridLayouts, which must already exist.
    CreateLayoutToolbar_Standard();
}

void LiveViewPage::CreateLayoutToolbar_Standard()
{
    gridLayoutMenu = new QMenu("Grid Layouts", this);
    gridLayoutMenu->setObjectName("toolbar_menu_gridlayout");
    gridLayoutMenu->setTearOffEnabled(false);
    buttonGridLayouts->setMenu(gridLayoutMenu);

    gridLayoutToolBar = new QToolBar(this);
    gridLayoutToolBar->setObjectName("toolbar_gridlayout");

    // eventFilter uses this filter to shift the menu down each time it is shown.
    gridLayoutMenu->installEventFilter(this);

    struct Entry
    {
        const char* caption;
        const char* picture;
        int layoutId;
    };
    // layoutId is 1-based and must agree with SetLayoutType's switch and with layoutPicture's
    // table. Each picture also has an "-active" twin, which is drawn while the button has focus.
    static const Entry entries[] = {
        {"1x1", "grid1x1-on-blue", 1},     {"2x2", "grid2x2-on-blue", 2},     {"3x3", "grid3x3-on-blue", 3},
        {"4x4", "grid4x4-on-blue", 4},     {"5x5", "grid5x5-on-blue", 5},     {"Alt-1", "grid-alt1-on-blue", 6},
        {"Alt-2", "grid-alt2-on-blue", 7}, {"Alt-3", "grid-alt3-on-blue", 8}, {"Alt-4", "grid-alt4-on-blue", 9},
        {"Alt-5", "grid-alt5-on-blue", 10},
    };
    for (const Entry& entry : entries) {
        const QString base = QString(":/images/icons/") + entry.picture;
        // The button starts without a parent; addWidget reparents it into the toolbar.
        auto* button = new LayoutSelectionButton(entry.caption, QPixmap(base), QPixmap(base + "-active"),
                                                 entry.layoutId, nullptr);
        connect(button, &LayoutSelectionButton::clicked, this, &LiveViewPage::slot_gridLayoutsClicked);
        // The separator goes in before id 6, which splits the five square grids from the Alt
        // entries.
        if (entry.layoutId == 6)
            gridLayoutToolBar->addSeparator();
        gridLayoutToolBar->addWidget(button);
    }

    // The menu owns this widget action, and through it the toolbar becomes the menu's only
    // content.
    auto* action = new QWidgetAction(gridLayoutMenu);
    action->setDefaultWidget(gridLayoutToolBar);
    gridLayoutMenu->addAction(action);
}

void LiveViewPage::SetCustomLayouts(QVector<YVN::CustomLayout> layoutsArg)
{
    customLayouts = layoutsArg;
}

void LiveViewPage::slot_custom_layout_removed(YVN::CustomLayout layoutArg)
{
    // Nothing to do: the main window hands the page the new list of layouts.
    Q_UNUSED(layoutArg)
}

void LiveViewPage::slot_add_to_custom_layouts(YVN::CustomLayout layoutArg)
{
    customLayouts.append(layoutArg);
}

void LiveViewPage::slot_customLayoutsClicked(bool checkedArg)
{
    // Nothing to do: the menu opens from slot_custom_layout_button_clicked.
    Q_UNUSED(checkedArg)
}

namespace {

// The picture of a layout id's entry; none for an id outside 1 to 10.
QString layoutPicture(int layoutId)
{
    // The order must match the entries in CreateLayoutToolbar_Standard, because index layoutId - 1
    // picks the picture, e.g. id 6 gives "grid-alt1-on-blue".
    static const char* const pictures[] = {
        "grid1x1-on-blue",   "grid2x2-on-blue",   "grid3x3-on-blue",   "grid4x4-on-blue",   "grid5x5-on-blue",
        "grid-alt1-on-blue", "grid-alt2-on-blue", "grid-alt3-on-blue", "grid-alt4-on-blue", "grid-alt5-on-blue",
    };
    // This check keeps the index inside the ten-element table.
    if (!VideoDisplayWidgetContainer::IsValidLayoutId(layoutId))
        return QString();
    return QString(":/images/icons/") + pictures[layoutId - 1];
}

} // namespace

void LiveViewPage::slot_custom_layout_button_clicked()
{
    // One menu at a time: a click while one is open replaces it.
    if (customViewsMenu)
        customViewsMenu->close();

    QPoint popupPoint = buttonCustomViews->mapToGlobal(QPoint(0, 0));
    // The menu opens a 5-pixel gap below the button, e.g. for a 40-pixel-high button its top lands
    // 44 pixels below the button's top.
    popupPoint.ry() += buttonCustomViews->height() - 1 + 5;

    QIcon addIcon;
    // The same pixmap is used for On and Off, so the icon looks alike in either state.
    addIcon.addPixmap(QPixmap(":/images/icons/Add"), QIcon::Normal, QIcon::On);
    addIcon.addPixmap(QPixmap(":/images/icons/Add"), QIcon::Normal, QIcon::Off);

    // Everything of the menu belongs to it, and it goes once it has closed,
    // with or without a choice (after the chosen entry's slot has run).
    auto* menu = new QMenu(this);
    menu->setObjectName("toolbar_menu_customview");
    connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    connect(menu, &QMenu::triggered, menu, &QObject::deleteLater);
    // QPointer clears itself once the menu is deleted, so later clicks and the removal slot see
    // null instead of a dangling menu.
    customViewsMenu = menu;

    auto* add = new QAction(addIcon, "Add to Custom Layouts", menu);
    connect(add, &QAction::triggered, this, &LiveViewPage::slot_addCustomLayoutClicked);
    menu->addAction(add);
    menu->addSeparator();

    const QIcon deleteIcon(QPixmap(":images/delete"));
    const QVector<YVN::CustomLayout> layouts = customLayouts;
    for (const YVN::CustomLayout& layout : layouts) {
        // One QVariant holds the record for both the delete button and the entry, so either sender
        // gives back the same layout.
        const QVariant stored = QVariant::fromValue(layout);
        // The button has no parent here; CustomLayoutAction places it in its row, which belongs to
        // the action and so to the menu.
        auto* deleteButton = new QPushButton(deleteIcon, QString(), nullptr);
        deleteButton->setToolTip("Remove this custom layout");
        deleteButton->setProperty("CustomLayout", stored);
        connect(deleteButton, &QPushButton::clicked, this, &LiveViewPage::slot_custom_layout_button_remove_clicked);

        // An id outside 1 to 10 gives an empty resource, and so an entry without a picture.
        auto* entry = new CustomLayoutAction(layoutPicture(layout.layoutId), deleteButton, layout.description, menu);
        connect(entry, &QAction::triggered, this, &LiveViewPage::slot_customLayoutSelected);
        entry->setProperty("CustomLayout", stored);
        menu->addAction(entry);
    }
    // popup returns at once, so this slot finishes while the menu is still open; the choice
    // arrives later through the connected slots.
    menu->popup(popupPoint);
}

void LiveViewPage::slot_addCustomLayoutClicked()
{
    qCDebug(lcUi) << Q_FUNC_INFO;
    GetSingleTextBox dialog("Enter a description for this custom layout: ", this);
    // The check comes before the dialog runs, so an empty grid never shows the question.
    if (liveViewContainer->getActiveItemCount() <= 0) {
        qCDebug(lcUi) << Q_FUNC_INFO << ", Cannot save layout with no items!";
        return;
    }
    // Any result other than 1, the dialog's OK, ends here without emitting.
    if (interaction.run(&dialog) != 1)
        return;
    YVN::CustomLayout layout;
    layout.description = dialog.GetText();
    // Only the description comes from the dialog; the container fills in the rest of the record.
    liveViewContainer->PopulateLayoutCells(layout);
    emit signal_add_custom_layout(layout);
}

void LiveViewPage::slot_customLayoutSelected()
{
    qCDebug(lcUi) << Q_FUNC_INFO;
    // Without a sender, e.g. on a direct call, the invalid QVariant yields a default-constructed
    // CustomLayout, which is still emitted.
    const QVariant stored = sender() ? sender()->property("CustomLayout") : QVariant();
    emit signal_custom_layout_selected(stored.value<YVN::CustomLayout>());
}

void LiveViewPage::slot_custom_layout_button_remove_clicked()
{
    qCDebug(lcUi) << Q_FUNC_INFO;
    const QVariant stored = sender() ? sender()->property("CustomLayout") : QVariant();
    // This catches direct calls and senders that carry no layout.
    if (!stored.canConvert<YVN::CustomLayout>()) {
        qCWarning(lcUi) << Q_FUNC_INFO << ", ERROR: no custom layout with the sender";
        return;
    }
    // The record is copied out before the menu closes, so it no longer depends on the button that
    // goes away with the menu.
    const YVN::CustomLayout layout = stored.value<YVN::CustomLayout>();
    // The list it shows is about to change: the menu closes before the question.
    if (customViewsMenu)
        customViewsMenu->close();
    const QString question = "Are you sure you want to remove the custom layout '" + layout.description + "' ?";
    // Only an explicit Yes emits; any other answer just logs and keeps the layout.
    if (interaction.askQuestion(this, "Warning", question) == QMessageBox::Yes)
        emit signal_remove_custom_layout(layout);
    else
        qCDebug(lcUi) << "custom layout removal cancelled.";
}

void LiveViewPage::SetLayoutType(int layoutIdArg)
{
    qCDebug(lcUi) << Q_FUNC_INFO << ", type=" << layoutIdArg;
    // The ids follow the toolbar's numbering: 1 to 5 are the square grids, and 6 to 10 are Alt-1
    // to Alt-5.
    switch (layoutIdArg) {
    case 1: liveViewContainer->slot_setLayout1(); break;
    case 2: liveViewContainer->slot_setLayout2(); break;
    case 3: liveViewContainer->slot_setLayout3(); break;
    case 4: liveViewContainer->slot_setLayout4(); break;
    case 5: liveViewContainer->slot_setLayout5(); break;
    case 6: liveViewContainer->slot_setLayoutAlt1(); break;
    case 7: liveViewContainer->slot_setLayoutAlt2(); break;
    case 8: liveViewContainer->slot_setLayoutAlt3(); break;
    case 9: liveViewContainer->slot_setLayoutAlt4(); break;
    case 10: liveViewContainer->slot_setLayoutAlt5(); break;
    default: qCWarning(lcUi) << "Invalid layout type:" << layoutIdArg; break;
    }
}

void LiveViewPage::slot_gridLayoutsClicked()
{
    qCDebug(lcUi) << Q_FUNC_INFO;
    // Only LayoutSelectionButtons carry a layout id, so any other sender is logged and ignored.
    auto* button = qobject_cast<LayoutSelectionButton*>(sender());
    if (!button) {
        qCWarning(lcUi) << Q_FUNC_INFO << ", ERROR. Button click event without proper button!";
        return;
    }
    // Dropping the focus brings back the normal pixmap, so the button doesn't stay highlighted the
    // next time the menu opens.
    if (button->hasFocus())
        button->clearFocus();
    // A click inside the toolbar widget doesn't close the menu by itself, so it is hidden here.
    gridLayoutMenu->hide();
    const int layoutId = button->getLayoutIndex();
    // E.g. layout id 2 emits the container's cell count for layout 2, followed by the id 2 itself.
    emit signal_standard_layout_selected(VideoDisplayWidgetContainer::CellsInLayout(layoutId), layoutId);
}

bool LiveViewPage::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && watched == gridLayoutMenu) {
        // Each time the menu is shown, it drops by the button's height from wherever Qt placed it;
        // the event is then consumed.
        gridLayoutMenu->move(gridLayoutMenu->pos() + QPoint(0, buttonGridLayouts->height()));
        return true;
    }
    return false;
}

void LiveViewPage::slot_popout_live_container()
{
    // The window has no parent, so it is top-level; with WA_DeleteOnClose it deletes itself, and
    // its grid child with it, on close.
    auto* window = new QWidget(nullptr);
    window->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QHBoxLayout();
    layout->setContentsMargins(1, 1, 1, 1);

    QVector<VideoDisplayWidgetContainer::AssignedVideoInfo> records;
    // The records are a snapshot taken at pop-out time; later changes to the live grid don't reach
    // the new window.
    liveViewContainer->PopulateAssignedVideos(records);

    auto* grid = new VideoDisplayWidgetContainer(25, window);
    // Its cells ask for logins and report drops through the live grid.
    liveViewContainer->PassOnRequestsOf(grid);
    window->resize(800, 600);
    layout->addWidget(grid);
    window->setLayout(layout);
    window->show();

    // The new grid is first set to layout 2 and is then given the records along with the live
    // grid's current layout type.
    grid->slot_setLayout2();
    grid->slot_assign_videos(records, liveViewContainer->GetCurrentLayoutType());
}
