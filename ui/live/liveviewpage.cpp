#include "ui/live/liveviewpage.h"
#include "core/logging.h"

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
    buttonGridLayouts = new QPushButton();

    QIcon popoutIcon;
    for (int size : {128, 64, 32, 16})
        popoutIcon.addPixmap(QPixmap(QString(":images/sized/%1/fullscreen").arg(size)), QIcon::Normal, QIcon::Off);
    buttonPopout->setIcon(popoutIcon);
    buttonPopout->setMinimumSize(64, 64);
    buttonPopout->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);

    buttonGridLayouts->setText("Grid Layouts");
    buttonGridLayouts->setObjectName("livepage_button_gridlayouts");

    liveViewContainer = new VideoDisplayWidgetContainer(25, nullptr);

    buttonGridLayouts->setCheckable(true);
    connect(buttonGridLayouts, &QPushButton::clicked, this, &LiveViewPage::slot_gridLayoutsClicked);

    headerLayout->addItem(new QSpacerItem(1, 1, QSizePolicy::Expanding, QSizePolicy::Minimum));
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

    gridLayoutMenu->installEventFilter(this);

    struct Entry
    {
        const char* caption;
        const char* picture;
        int layoutId;
    };
    static const Entry entries[] = {
        {"1x1", "grid1x1-on-blue", 1},     {"2x2", "grid2x2-on-blue", 2},     {"3x3", "grid3x3-on-blue", 3},
        {"4x4", "grid4x4-on-blue", 4},     {"5x5", "grid5x5-on-blue", 5},     {"Alt-1", "grid-alt1-on-blue", 6},
        {"Alt-2", "grid-alt2-on-blue", 7}, {"Alt-3", "grid-alt3-on-blue", 8}, {"Alt-4", "grid-alt4-on-blue", 9},
        {"Alt-5", "grid-alt5-on-blue", 10},
    };
    for (const Entry& entry : entries) {
        const QString base = QString(":/images/icons/") + entry.picture;
        auto* button = new LayoutSelectionButton(entry.caption, QPixmap(base), QPixmap(base + "-active"),
                                                 entry.layoutId, nullptr);
        connect(button, &LayoutSelectionButton::clicked, this, &LiveViewPage::slot_gridLayoutsClicked);
        if (entry.layoutId == 6)
            gridLayoutToolBar->addSeparator();
        gridLayoutToolBar->addWidget(button);
    }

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

void LiveViewPage::SetLayoutType(int layoutIdArg)
{
    qCDebug(lcUi) << Q_FUNC_INFO << ", type=" << layoutIdArg;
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
    auto* button = qobject_cast<LayoutSelectionButton*>(sender());
    if (!button) {
        qCWarning(lcUi) << Q_FUNC_INFO << ", ERROR. Button click event without proper button!";
        return;
    }
    if (button->hasFocus())
        button->clearFocus();
    gridLayoutMenu->hide();
    const int layoutId = button->getLayoutIndex();
    emit signal_standard_layout_selected(VideoDisplayWidgetContainer::CellsInLayout(layoutId), layoutId);
}

bool LiveViewPage::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && watched == gridLayoutMenu) {
        gridLayoutMenu->move(gridLayoutMenu->pos() + QPoint(0, buttonGridLayouts->height()));
        return true;
    }
    return false;
}

void LiveViewPage::slot_popout_live_container()
{
    auto* window = new QWidget(nullptr);
    window->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QHBoxLayout();
    layout->setContentsMargins(1, 1, 1, 1);

    QVector<VideoDisplayWidgetContainer::AssignedVideoInfo> records;
    liveViewContainer->PopulateAssignedVideos(records);

    auto* grid = new VideoDisplayWidgetContainer(25, window);
    // Its cells ask for logins and report drops through the live grid.
    liveViewContainer->PassOnRequestsOf(grid);
    window->resize(800, 600);
    layout->addWidget(grid);
    window->setLayout(layout);
    window->show();

    grid->slot_setLayout2();
    grid->slot_assign_videos(records, liveViewContainer->GetCurrentLayoutType());
}
