#include "ui/playback/playbackwhenpage.h"
#include "core/logging.h"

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

void PlaybackWhenPage::slot_event_dropped_in_grid(QString deviceToken, QString sourceToken, int gridIndex,
                                                  YVN::EventTimeSpan span)
{
    Q_UNUSED(span);
    // The page has no event rows of its own yet, so no row can be found.
    qCWarning(lcUi) << Q_FUNC_INFO << " - ERROR: Could not retrieve event widget!" << deviceToken << sourceToken << gridIndex;
}
