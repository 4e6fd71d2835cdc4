#include "ui/playback/playbackwhenpage.h"

#include "ui/live/videodisplaywidgetcontainer.h"

#include <QVBoxLayout>

PlaybackWhenPage::PlaybackWhenPage(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    videoWidgetContainer = new VideoDisplayWidgetContainer(4, this);
    layout->addWidget(videoWidgetContainer);
}
