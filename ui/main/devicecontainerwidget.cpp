#include "ui/main/devicecontainerwidget.h"
#include "core/logging.h"

#include "ui/main/devicewidget.h"
#include "ui/main/videosourcewidget.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QIcon>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStyleOption>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>
#include <QVariant>

namespace {

// A device row proper: source rows and discovered rows derive from it.
bool isDeviceRow(const QWidget* widget)
{
    return widget && widget->metaObject() == &DeviceWidget::staticMetaObject;
}

// Detaches the row widget of an item and lets it go.
void releaseItemWidget(QTreeWidget* tree, QTreeWidgetItem* item)
{
    QPointer<QWidget> widget = tree->itemWidget(item, 0);
    if (!widget)
        return;
    tree->setItemWidget(item, 0, nullptr);
    if (widget)
        widget->deleteLater();
}

} // namespace

DeviceContainerWidget::DeviceContainerWidget(QWidget* parent)
    : QWidget(parent)
{
    tree = new QTreeWidget;
    layout = new QVBoxLayout;

    tree->setStyleSheet("QTreeWidget::item { padding:2px; border-style:solid; border-width:2px; }");
    tree->setHeaderHidden(true);
    tree->setRootIsDecorated(false);
    tree->setUniformRowHeights(false);
    tree->viewport()->installEventFilter(this);
    tree->viewport()->setAcceptDrops(true);
    // Source rows get their widgets when their device is first opened.
    connect(tree, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        for (int i = 0; i < item->childCount(); ++i) {
            if (!tree->itemWidget(item->child(i), 0))
                MakeVideoSourceWidget(item->child(i));
        }
    });

    const QString buttonStyle = QString("QPushButton { font-size: 18px; }") + "QPushButton { font-weight: bold; }"
                                + "QPushButton:checked { border-style:inset; }";
    QIcon icon;
    for (const char* path : {":images/icons/add-device-large@2x", ":images/icons/add-device-large",
                             ":images/icons/add-device-med@2x", ":images/icons/add-device-med",
                             ":images/icons/add-device-small@2x", ":images/icons/add-device-small"}) {
        icon.addFile(path, QSize(), QIcon::Normal, QIcon::Off);
    }

    buttonAddNew = new QPushButton("Add New Device");
    buttonAddNew->setFlat(true);
    buttonAddNew->setAttribute(Qt::WA_TranslucentBackground);
    buttonAddNew->setStyleSheet(buttonStyle);
    buttonAddNew->setMinimumHeight(42);
    buttonAddNew->setIcon(icon);

    layout->addWidget(buttonAddNew);
    layout->addWidget(tree);
    setLayout(layout);
}

void DeviceContainerWidget::AddDevice(QString token, QString ip, int port)
{
    if (GetDeviceWidget(token))
        return;

    auto* item = new QTreeWidgetItem(0);
    tree->addTopLevelItem(item);

    auto* row = new DeviceWidget(token, item, tree->viewport());
    row->SetIp(ip);
    row->SetPort(port);
    connect(row, &DeviceWidget::signal_button_settings, this, &DeviceContainerWidget::signal_button_settings);

    item->setData(0, Qt::UserRole, token);
    item->setData(0, Qt::UserRole + 1, QString(""));
    deviceWidgets.append(row);
    tree->setItemWidget(item, 0, row);
}

QTreeWidgetItem* DeviceContainerWidget::FindDeviceItem(const QString& token) const
{
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        auto* row = qobject_cast<DeviceWidget*>(tree->itemWidget(*it, 0));
        if (isDeviceRow(row) && row->GetDeviceToken() == token)
            return *it;
    }
    return nullptr;
}

void DeviceContainerWidget::AddVideoSource(QString deviceToken, QString videoSourceToken)
{
    AddVideoSources(deviceToken, QStringList{videoSourceToken});
}

void DeviceContainerWidget::AddVideoSources(QString deviceToken, QStringList videoSourceTokens)
{
    AddVideoSources({qMakePair(deviceToken, videoSourceTokens)});
}

void DeviceContainerWidget::AddVideoSources(const QVector<QPair<QString, QStringList>>& sourcesByDevice)
{
    // Every new item goes in first and every row widget after: the view then
    // lays itself out once for the whole batch rather than once per row.
    QList<QTreeWidgetItem*> shown;
    for (const auto& device : sourcesByDevice) {
        DeviceWidget* deviceRow = GetDeviceWidget(device.first);
        QTreeWidgetItem* deviceItem = deviceRow ? deviceRow->treeItem() : nullptr;
        if (!deviceItem)
            continue;
        QList<QTreeWidgetItem*> children;
        QStringList added;
        for (const QString& sourceToken : device.second) {
            if (added.contains(sourceToken) || FindVideoSourceItem(device.first, sourceToken))
                continue;
            added << sourceToken;
            qCDebug(lcUi) << "void DeviceContainerWidget::AddVideoSource(QString, QString)" << ", New video source";
            auto* child = new QTreeWidgetItem(0);
            child->setData(0, Qt::UserRole, device.first);
            child->setData(0, Qt::UserRole + 1, sourceToken);
            children << child;
        }
        if (children.isEmpty())
            continue;
        deviceRow->EnableCamerasButton(true);
        deviceItem->addChildren(children);
        // Rows under a closed device are out of sight: their widgets are made
        // when the device is opened or a row is asked for.
        if (deviceItem->isExpanded())
            shown += children;
    }
    for (QTreeWidgetItem* child : qAsConst(shown))
        MakeVideoSourceWidget(child);
}

QTreeWidgetItem* DeviceContainerWidget::FindVideoSourceItem(const QString& deviceToken,
                                                            const QString& videoSourceToken)
{
    DeviceWidget* deviceRow = GetDeviceWidget(deviceToken);
    QTreeWidgetItem* deviceItem = deviceRow ? deviceRow->treeItem() : nullptr;
    if (!deviceItem)
        return nullptr;
    for (int i = 0; i < deviceItem->childCount(); ++i) {
        if (deviceItem->child(i)->data(0, Qt::UserRole + 1).toString() == videoSourceToken)
            return deviceItem->child(i);
    }
    return nullptr;
}

VideoSourceWidget* DeviceContainerWidget::MakeVideoSourceWidget(QTreeWidgetItem* item)
{
    auto* row = new VideoSourceWidget(item->data(0, Qt::UserRole).toString(),
                                      item->data(0, Qt::UserRole + 1).toString(), item, tree->viewport());
    // What was set while the row had no widget.
    const SourceRowLook look = waitingLooks.take(item);
    if (!look.name.isNull())
        row->SetName(look.name);
    if (!look.type.isNull())
        row->SetType(look.type);
    if (!look.imagePrefix.isNull())
        row->SetImage(look.imagePrefix, look.imageName);
    if (look.hasState)
        row->SetConnectionState(look.state, look.time, look.message);
    tree->setItemWidget(item, 0, row);
    videoSourceWidgets.append(row);
    return row;
}

VideoSourceWidget* DeviceContainerWidget::ShownVideoSourceWidget(const QString& deviceToken,
                                                                 const QString& videoSourceToken) const
{
    for (VideoSourceWidget* row : videoSourceWidgets) {
        if (row && row->GetDeviceToken() == deviceToken && row->GetVideoSourceToken() == videoSourceToken)
            return row;
    }
    return nullptr;
}

DeviceWidget* DeviceContainerWidget::GetDeviceWidget(QString token)
{
    for (DeviceWidget* row : qAsConst(deviceWidgets)) {
        if (!row) {
            qCWarning(lcUi) << "ERROR - Invalid device pointer!";
            return nullptr;
        }
        if (row->GetDeviceToken() == token)
            return row;
    }
    return nullptr;
}

VideoSourceWidget* DeviceContainerWidget::GetVideoSourceWidget(QString deviceToken, QString videoSourceToken)
{
    for (VideoSourceWidget* row : qAsConst(videoSourceWidgets)) {
        if (!row) {
            qCWarning(lcUi) << "ERROR - Invalid device pointer!";
            return nullptr;
        }
        if (row->GetDeviceToken() == deviceToken && row->GetVideoSourceToken() == videoSourceToken)
            return row;
    }
    // A row that has not needed its widget yet gets it now.
    QTreeWidgetItem* item = FindVideoSourceItem(deviceToken, videoSourceToken);
    return item ? MakeVideoSourceWidget(item) : nullptr;
}

void DeviceContainerWidget::SetDeviceConnectionState(QString deviceToken, int state, QDateTime time, QString message)
{
    if (DeviceWidget* row = GetDeviceWidget(deviceToken))
        row->SetConnectionState(state, time, message);
}

void DeviceContainerWidget::SetDeviceName(QString deviceToken, QString name)
{
    if (DeviceWidget* row = GetDeviceWidget(deviceToken))
        row->SetName(name);
}

void DeviceContainerWidget::SetDeviceType(QString deviceToken, QString type)
{
    if (DeviceWidget* row = GetDeviceWidget(deviceToken))
        row->SetType(type);
}

void DeviceContainerWidget::SetDeviceImage(QString deviceToken, QString prefix, QString imageName)
{
    if (DeviceWidget* row = GetDeviceWidget(deviceToken))
        row->SetImage(prefix, imageName);
}

void DeviceContainerWidget::SetDeviceAddress(QString deviceToken, QString ip, int port)
{
    if (DeviceWidget* row = GetDeviceWidget(deviceToken)) {
        row->SetIp(ip);
        row->SetPort(port);
    }
}

void DeviceContainerWidget::SetVideoSourceName(QString deviceToken, QString videoSourceToken, QString name)
{
    if (VideoSourceWidget* row = ShownVideoSourceWidget(deviceToken, videoSourceToken))
        row->SetName(name);
    else if (QTreeWidgetItem* item = FindVideoSourceItem(deviceToken, videoSourceToken))
        waitingLooks[item].name = name;
}

void DeviceContainerWidget::SetVideoSourceType(QString deviceToken, QString videoSourceToken, QString type)
{
    if (VideoSourceWidget* row = ShownVideoSourceWidget(deviceToken, videoSourceToken))
        row->SetType(type);
    else if (QTreeWidgetItem* item = FindVideoSourceItem(deviceToken, videoSourceToken))
        waitingLooks[item].type = type;
}

void DeviceContainerWidget::SetVideoSourceImage(QString deviceToken, QString videoSourceToken, QString prefix,
                                                QString imageName)
{
    if (VideoSourceWidget* row = ShownVideoSourceWidget(deviceToken, videoSourceToken)) {
        row->SetImage(prefix, imageName);
    } else if (QTreeWidgetItem* item = FindVideoSourceItem(deviceToken, videoSourceToken)) {
        SourceRowLook& look = waitingLooks[item];
        look.imagePrefix = prefix.isNull() ? QString("") : prefix;
        look.imageName = imageName;
    }
}

void DeviceContainerWidget::SetVideoConnectionState(QString deviceToken, QString videoSourceToken, int state,
                                                    QDateTime& time, QString& message)
{
    if (VideoSourceWidget* row = ShownVideoSourceWidget(deviceToken, videoSourceToken)) {
        row->SetConnectionState(state, time, message);
    } else if (QTreeWidgetItem* item = FindVideoSourceItem(deviceToken, videoSourceToken)) {
        SourceRowLook& look = waitingLooks[item];
        look.hasState = true;
        look.state = state;
        look.time = time;
        look.message = message;
    }
}

bool DeviceContainerWidget::hasDeviceIp(QString ip)
{
    for (DeviceWidget* row : qAsConst(deviceWidgets)) {
        if (!row) {
            qCWarning(lcUi) << "ERROR - Invalid device pointer!";
            return false;
        }
        if (row->GetIp() == ip)
            return true;
    }
    return false;
}

bool DeviceContainerWidget::hasDevice(QString token)
{
    return GetDeviceWidget(token) != nullptr;
}

void DeviceContainerWidget::SetBackgroundColor(QColor color)
{
    backgroundColor = color;
    if (isVisible())
        update();
}

QSize DeviceContainerWidget::sizeHint() const
{
    const char* name = thin ? "devicecontainer_size_thin" : "devicecontainer_size";
    const QVariant size = qApp->property(name);
    if (!size.isValid() || !size.canConvert<QSize>())
        return QSize(-1, -1);
    return size.toSize();
}

void DeviceContainerWidget::paintEvent(QPaintEvent* event)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    QWidget::paintEvent(event);
}

void DeviceContainerWidget::slot_deviceRemoved(QString deviceTokenArg)
{
    // Source rows of the device: their widgets go with their items below.
    for (int i = 0; i < videoSourceWidgets.size();) {
        VideoSourceWidget* row = videoSourceWidgets.at(i);
        if (!row) {
            qCWarning(lcUi) << "void DeviceContainerWidget::slot_deviceRemoved(QString)"
                            << ", ERROR - Invalid video source widget pointer!";
            return;
        }
        if (row->GetDeviceToken() == deviceTokenArg)
            videoSourceWidgets.remove(i);
        else
            ++i;
    }

    // The device row, looked up before its item goes: detaching a widget from
    // its item may already release it.
    int rowIndex = -1;
    for (int i = 0; i < deviceWidgets.size(); ++i) {
        if (!deviceWidgets.at(i)) {
            qCWarning(lcUi) << "ERROR - Invalid device pointer!";
            break;
        }
        if (deviceWidgets.at(i)->GetDeviceToken() == deviceTokenArg) {
            rowIndex = i;
            break;
        }
    }
    QPointer<DeviceWidget> deviceRow = rowIndex >= 0 ? deviceWidgets.at(rowIndex) : nullptr;

    // The device's item with its source items and every row widget on them.
    if (QTreeWidgetItem* item = FindDeviceItem(deviceTokenArg)) {
        for (int i = 0; i < item->childCount(); ++i) {
            waitingLooks.remove(item->child(i));
            releaseItemWidget(tree, item->child(i));
        }
        releaseItemWidget(tree, item);
        delete item;
    }

    if (rowIndex >= 0) {
        deviceWidgets.remove(rowIndex);
        if (deviceRow)
            deviceRow->deleteLater();
    }
}

void DeviceContainerWidget::slot_AddVideoSource(QString deviceTokenArg, YVN::LiveStreamingSource videoSourceArg,
                                                YVNProduct productInfoArg)
{
    AddVideoSource(deviceTokenArg, videoSourceArg.token);
    SetVideoSourceName(deviceTokenArg, videoSourceArg.token, videoSourceArg.name);
    SetVideoSourceType(deviceTokenArg, videoSourceArg.token, videoSourceArg.model);
    SetVideoSourceImage(deviceTokenArg, videoSourceArg.token, ":images/sized", productInfoArg.imageBaseName);
}

void DeviceContainerWidget::slot_addOrUpdateVideoSource(QString deviceTokenArg, QString videoSourceTokenArg)
{
    qCDebug(lcUi) << "void DeviceContainerWidget::slot_addOrUpdateVideoSource(QString, QString)" << ", d:" << deviceTokenArg
                  << ", v:" << videoSourceTokenArg;
    AddVideoSource(deviceTokenArg, videoSourceTokenArg);
}

void DeviceContainerWidget::slot_cameras_expanded(bool expandedArg)
{
    qCDebug(lcUi) << "void DeviceContainerWidget::slot_cameras_expanded(bool)" << ", " << (expandedArg ? "true" : "false")
                  << ", this.rect=" << rect();
}

bool DeviceContainerWidget::ReadDroppedDevice(const QMimeData* mimeData, DiscoverdDevice& device)
{
    if (!DiscoverdDevice::fromPayload(mimeData->data(DiscoverdDevice::MimeType), device)) {
        qCWarning(lcUi) << Q_FUNC_INFO << ", ERROR: dropped discovered device cannot be read, ignored";
        return false;
    }
    return true;
}

bool DeviceContainerWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != tree->viewport())
        return QWidget::eventFilter(watched, event);

    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (drag->mimeData() && drag->mimeData()->hasFormat(DiscoverdDevice::MimeType))
            drag->accept();
        else
            drag->ignore();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        DiscoverdDevice device;
        if (drop->mimeData() && drop->mimeData()->hasFormat(DiscoverdDevice::MimeType)
            && ReadDroppedDevice(drop->mimeData(), device)) {
            drop->setDropAction(Qt::MoveAction);
            drop->accept();
            update();
            emit signal_add_discovered_device(device);
        } else {
            qCDebug(lcUi) << "VideoDisplayWidget::dropEvent - ignore event";
            drop->ignore();
        }
        return true;
    }
    default:
        return QWidget::eventFilter(watched, event);
    }
}

void DeviceContainerWidget::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData() && event->mimeData()->hasFormat(DiscoverdDevice::MimeType)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    }
}

void DeviceContainerWidget::dragLeaveEvent(QDragLeaveEvent* event)
{
    qCDebug(lcUi) << "virtual void DeviceContainerWidget::dragLeaveEvent(QDragLeaveEvent *)";
    event->accept();
}

void DeviceContainerWidget::dropEvent(QDropEvent* event)
{
    DiscoverdDevice device;
    if (event->mimeData() && event->mimeData()->hasFormat(DiscoverdDevice::MimeType)
        && ReadDroppedDevice(event->mimeData(), device)) {
        event->accept();
        update();
        emit signal_add_discovered_device(device);
    } else {
        qCDebug(lcUi) << "VideoDisplayWidget::dropEvent - ignore event";
        event->ignore();
    }
}

TreeWidgetRowDelegate::TreeWidgetRowDelegate(QTreeWidget* treeArg)
    : QStyledItemDelegate(treeArg)
    , tree(treeArg)
{
}

QSize TreeWidgetRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(index.data(Qt::UserRole + 1).toString().isEmpty() ? 56 : 36);
    return size;
}
