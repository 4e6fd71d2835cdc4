#include "ui/main/devicewidget.h"
#include "core/logging.h"

#include "core/stylesheet.h"
#include "ui/common/drawwidget.h"
#include "ui/common/elidinglabel.h"
#include "ui/common/lazyiconengine.h"

#include <QApplication>
#include <QByteArray>
#include <QDataStream>
#include <QDrag>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyleOption>
#include <QTextDocument>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

#include "core/records.h"

namespace {

// Longer names and types are cut for display; the records keep them whole.
constexpr int kMaxShownText = 256;

QString shownText(const QString& text)
{
    if (text.size() <= kMaxShownText)
        return text;
    return text.left(kMaxShownText) + QChar(0x2026);
}

} // namespace

ElidingLabel* DeviceWidget::MakeLabel(const QString& objectName)
{
    // Names and models come from users and devices: never markup. A narrow
    // row (the live page's tree) cuts them at their end, never on both sides.
    auto* label = new ElidingLabel(2);
    label->setAlignment(Qt::AlignCenter);
    label->setObjectName(objectName);
    return label;
}

QString DeviceWidget::TypeLabelStyle()
{
    // The type under the name, in the palette's colour for text not selected.
    return "QLabel { color: " + YVN::StyleSheetColor("unselected_onPrimary") + "; }";
}

QString DeviceWidget::GearStyle()
{
    return "QPushButton#device_button_settings { background-color: transparent; text-align:center; }";
}

DeviceWidget::DeviceWidget(QString token, QTreeWidgetItem* itemArg, QWidget* parent)
    : QWidget(parent)
    , item(itemArg)
    , deviceToken(token)
{
    deviceImage = new DrawWidget(nullptr, nullptr);
    deviceImage->SetImageByResourcePrefix(":images/sized", "unknowndevice", QIcon::Normal, QIcon::Off);
    deviceImage->SetIgnoreMouseClicks(true);
    const QSize published = PublishedRowSize();
    deviceImage->setMinimumSize(published.isValid() ? published.scaled(64, 64, Qt::KeepAspectRatio) : QSize(64, 64));

    rowLayout = new QHBoxLayout;
    outerLayout = new QVBoxLayout;
    buttonCameras = new QPushButton;
    gear = new DrawWidget(nullptr, nullptr);
    lamp = new DrawWidget(nullptr, nullptr);
    labelName = MakeLabel("device_label_name");
    labelType = MakeLabel("device_label_type");

    SetLampImage("status_green");

    connect(buttonCameras, &QPushButton::clicked, this, &DeviceWidget::slot_button_clicked_cameras);
    connect(gear, &DrawWidget::clicked, this, &DeviceWidget::slot_button_clicked_settings);

    // Made once: every device row shows the same arrows, each read when it
    // is first painted.
    static const QIcon toggleIcon = [] {
        QIcon arrows(new LazyIconEngine);
        arrows.addFile(":/images/icons/arrow-down-primary", QSize(), QIcon::Normal, QIcon::Off);
        arrows.addFile(":/images/icons/arrow-down-primary@2x", QSize(), QIcon::Normal, QIcon::Off);
        arrows.addFile(":/images/icons/arrow-up-primary", QSize(), QIcon::Normal, QIcon::On);
        arrows.addFile(":/images/icons/arrow-up-primary@2x", QSize(), QIcon::Normal, QIcon::On);
        return arrows;
    }();
    buttonCameras->setIcon(toggleIcon);
    buttonCameras->setCheckable(true);
    buttonCameras->setFlat(true);
    // Open or closed, the toggle is the same flat button; only the arrow
    // turns. Without a border of its own the style would paint the checked
    // state as a sunken (dark) panel.
    buttonCameras->setStyleSheet(
        " QPushButton#device_button_cameras { font: 'Montserrat'; font-weight: bold; background-color: transparent; }"
        " QPushButton#device_button_cameras { border: none; padding: 4px 6px; }"
        " QPushButton#device_button_cameras:checked { background-color: transparent; border: none; }"
        " QPushButton#device_button_cameras:pressed { background-color: transparent; border: none; }");
    buttonCameras->setText("Cameras");
    buttonCameras->setObjectName("device_button_cameras");
    // The labels give way in a narrow row; the toggle keeps its whole text.
    buttonCameras->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    gear->setToolTip("Show device settings dialog");
    gear->setObjectName("device_button_settings");
    gear->setStyleSheet(GearStyle());
    SetGearImage("gear2");

    labelType->setStyleSheet(TypeLabelStyle());

    lamp->setFixedSize(32, 32);
    gear->setFixedSize(32, 32);

    rowLayout->addWidget(deviceImage);
    rowLayout->addWidget(labelName);
    rowLayout->addWidget(labelType);
    rowLayout->addWidget(buttonCameras);
    rowLayout->addWidget(lamp);
    rowLayout->addWidget(gear);
    buttonCameras->hide();
    outerLayout->addLayout(rowLayout);
    setLayout(outerLayout);

    setStyleSheet(BorderStyleSheet());
    SetConnectionState(YVN::DeviceConnecting, QDateTime::currentDateTime(), "Connecting");
}

DeviceWidget::DeviceWidget(QWidget* parent, Qt::WindowFlags)
    : QWidget(parent)
{
}

QString DeviceWidget::BorderStyleSheet()
{
    return QString(" DeviceWidget { border-style: solid; }") + " DeviceWidget { border-width: 2px; }"
           + " DeviceWidget { border-radius: 10px; }" + " DeviceWidget { border-color: lightgrey; }";
}

QSize DeviceWidget::PublishedRowSize()
{
    const QVariant size = qApp ? qApp->property("devicewidget_size") : QVariant();
    if (!size.isValid() || !size.canConvert<QSize>())
        return QSize(-1, -1);
    return size.toSize();
}

void DeviceWidget::SetLampImage(const QString& name)
{
    lampImage = name;
    lamp->SetImageByResourcePrefix(":/images/sized", name, QIcon::Normal, QIcon::Off);
}

void DeviceWidget::SetGearImage(const QString& name)
{
    gearImage = name;
    gear->SetImageByResourcePrefix(":images/sized", name, QIcon::Normal, QIcon::Off);
}

void DeviceWidget::SetConnectionState(int state, QDateTime, QString message)
{
    if (!lamp)
        return;
    if (state == YVN::DeviceOnline)
        SetLampImage("status_green");
    else if (state == YVN::DeviceConnecting || state == YVN::DeviceBadLogin)
        SetLampImage("status_yellow");
    else
        SetLampImage("status_red");
    // Tool tips are shown as rich text when they look like it; a message that
    // carries a device's own words is shown as written.
    lamp->setToolTip(Qt::mightBeRichText(message) ? "<p style='white-space:pre'>" + message.toHtmlEscaped() + "</p>"
                                                  : message);
}

void DeviceWidget::SetName(QString name)
{
    if (labelName)
        labelName->setText(shownText(name));
}

void DeviceWidget::SetType(QString type)
{
    if (labelType)
        labelType->setText(shownText(type));
}

void DeviceWidget::SetImage(QString prefix, QString name)
{
    if (!deviceImage)
        return;
    // A product without picture still shows a device.
    deviceImage->SetImageByResourcePrefix(prefix, name.isEmpty() ? QString("unknowndevice") : name, QIcon::Normal,
                                          QIcon::Off);
}

void DeviceWidget::EnableCamerasButton(bool)
{
    if (buttonCameras && buttonCameras->isHidden())
        buttonCameras->show();
}

bool DeviceWidget::isExpanded() const
{
    return buttonCameras && buttonCameras->isChecked();
}

QSize DeviceWidget::sizeHint() const
{
    return PublishedRowSize();
}

void DeviceWidget::slot_button_clicked_cameras()
{
    QTreeWidget* tree = item ? item->treeWidget() : nullptr;
    const bool wasExpanded = tree && item->isExpanded();
    if (tree)
        item->setExpanded(!wasExpanded);
    // The open row stays white, so the gear keeps its dark image: a white
    // gear would vanish on it and take the way to the settings with it.
    SetGearImage("gear2");
}

void DeviceWidget::slot_button_clicked_settings()
{
    qCDebug(lcUi) << "void DeviceWidget::slot_button_clicked_settings()";
    emit signal_button_settings(deviceToken);
}

QMimeData* DeviceWidget::CreateMimeData() const
{
    QByteArray payload;
    QDataStream stream(&payload, QIODevice::WriteOnly);
    stream.setVersion(YVN::DataStreamVersion);
    stream << deviceToken;
    auto* mimeData = new QMimeData;
    mimeData->setData(MimeType, payload);
    return mimeData;
}

void DeviceWidget::StartDrag(QMimeData* mimeData)
{
    const QPixmap image = deviceImage ? deviceImage->GetDrawPixmap(deviceImage->size()) : QPixmap();
    auto* drag = new QDrag(this);
    drag->setMimeData(mimeData);
    drag->setHotSpot(QPoint(image.width() / 2, image.height() / 2));
    drag->setPixmap(image);
    drag->exec(Qt::MoveAction);
}

void DeviceWidget::mousePressEvent(QMouseEvent*)
{
    StartDrag(CreateMimeData());
}

void DeviceWidget::mouseReleaseEvent(QMouseEvent*)
{
    // Nothing to do: the press already started the drag, which ends on its own.
}

void DeviceWidget::mouseMoveEvent(QMouseEvent* event)
{
    event->ignore();
}

void DeviceWidget::paintEvent(QPaintEvent* event)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    QWidget::paintEvent(event);
}

void DeviceWidget::resizeEvent(QResizeEvent*)
{
    // Nothing to do: the row's layout places its parts at every size.
}
