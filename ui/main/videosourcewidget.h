#pragma once

#include <QString>

#include "ui/main/devicewidget.h"

// The row of one video source under its device row; a press drags the source
// ("yvn:live_video_source").
class VideoSourceWidget : public DeviceWidget
{
    Q_OBJECT

public:
    static constexpr const char* MimeType = "yvn:live_video_source";

    VideoSourceWidget(QString deviceTokenArg, QString videoSourceTokenArg, QTreeWidgetItem* itemArg,
                      QWidget* parent);

    QString GetVideoSourceToken() const { return videoSourceToken; }

    QMimeData* CreateMimeData() const override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString videoSourceToken;
};
