/*
 * Builds the row shown for one video source: a device picture, name and type labels, a status lamp
 * and a settings gear laid out in a single horizontal row. A mouse press starts a drag whose MIME
 * data holds the device token and the video source token, written with QDataStream under
 * VideoSourceWidget::MimeType.
 */
#include "ui/main/videosourcewidget.h"

#include "core/records.h"
#include "ui/common/drawwidget.h"
#include "ui/common/elidinglabel.h"

#include <QByteArray>
#include <QDataStream>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMimeData>
#include <QVBoxLayout>

VideoSourceWidget::VideoSourceWidget(QString deviceTokenArg, QString videoSourceTokenArg, QTreeWidgetItem* itemArg,
                                     QWidget* parent)
    : DeviceWidget(parent)
    , videoSourceToken(videoSourceTokenArg)
{
    // deviceToken and item belong to the base class, and C++ lets only the class's own members
    // appear in its initializer list, so they are assigned here.
    deviceToken = deviceTokenArg;
    item = itemArg;

    // The child widgets start without a parent; setLayout at the end reparents every widget held
    // by the layouts to this row.
    deviceImage = new DrawWidget(nullptr, nullptr);
    deviceImage->SetImageByResourcePrefix(":images/sized", "unknowndevice", QIcon::Normal, QIcon::Off);
    deviceImage->SetIgnoreMouseClicks(true);
    deviceImage->setMinimumSize(32, 32);

    rowLayout = new QHBoxLayout;
    outerLayout = new QVBoxLayout;
    gear = new DrawWidget(nullptr, nullptr);
    lamp = new DrawWidget(nullptr, nullptr);
    labelName = MakeLabel("videosource_label_name");
    labelType = MakeLabel("videosource_label_type");

    // Every row starts with the green lamp.
    SetLampImage("status_green");

    gear->setToolTip("Show device settings dialog");
    gear->setObjectName("device_button_settings");
    gear->setStyleSheet(GearStyle());
    SetGearImage("gear2-white");

    labelType->setStyleSheet(TypeLabelStyle());
    lamp->setFixedSize(32, 32);
    gear->setFixedSize(32, 32);

    rowLayout->addWidget(deviceImage);
    rowLayout->addWidget(labelName);
    rowLayout->addWidget(labelType);
    rowLayout->addWidget(lamp);
    rowLayout->addWidget(gear);
    outerLayout->addLayout(rowLayout);
    setLayout(outerLayout);
    setStyleSheet(BorderStyleSheet());
}

QMimeData* VideoSourceWidget::CreateMimeData() const
{
    QByteArray payload;
    QDataStream stream(&payload, QIODevice::WriteOnly);
    stream.setVersion(YVN::DataStreamVersion);
    // A reader must use the same stream version and read the two tokens in this order: device,
    // then video source.
    stream << deviceToken << videoSourceToken;
    auto* mimeData = new QMimeData;
    mimeData->setData(MimeType, payload);
    return mimeData;
}

void VideoSourceWidget::mousePressEvent(QMouseEvent*)
{
    // Any press, whatever the button, starts a drag, and the base class press handling is not
    // called.
    StartDrag(CreateMimeData());
}

void VideoSourceWidget::paintEvent(QPaintEvent* event)
{
    DeviceWidget::paintEvent(event);
}
