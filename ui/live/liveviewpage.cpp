#include "ui/live/liveviewpage.h"

#include "ui/live/videodisplaywidgetcontainer.h"

#include <QVBoxLayout>

LiveViewPage::LiveViewPage(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    liveViewContainer = new VideoDisplayWidgetContainer(25, this);
    layout->addWidget(liveViewContainer);
}
