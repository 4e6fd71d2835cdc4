#include "ui/live/videodisplaywidgetcontainer.h"

VideoDisplayWidgetContainer::VideoDisplayWidgetContainer(int cellCount, QWidget* parent)
    : QWidget(parent)
    , cells(cellCount)
{
}

void VideoDisplayWidgetContainer::slot_setLayout2()
{
    activeItems = qMin(4, cells);
}
