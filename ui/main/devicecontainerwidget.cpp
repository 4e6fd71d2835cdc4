#include "ui/main/devicecontainerwidget.h"
#include "core/logging.h"

#include "ui/common/elidinglabel.h"
#include "ui/common/lazyiconengine.h"
#include "ui/main/devicewidget.h"
#include "ui/main/videosourcewidget.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QIcon>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleOption>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>
#include <QVariant>

namespace {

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

// The view re-places every row widget whenever rows are inserted anywhere,
// and finding each widget's row walks the view's rows from the one last
// looked at: with hundreds of devices, a few thousand steps for every
// device whose sources arrive. Rows added under a closed device move no row
// in view, so while a batch of them goes in the widgets are placed once, at
// its end.
class DeviceTreeView : public QTreeWidget
{
public:
    explicit DeviceTreeView(QWidget* parent)
        : QTreeWidget(parent)
    {
    }

    void HoldWidgetPlacing() { ++holding; }
    void PlaceWidgetsNow()
    {
        if (--holding > 0 || !placingDue)
            return;
        placingDue = false;
        QTreeWidget::updateEditorGeometries();
    }

protected:
    // The first rows under a closed device make the tree view repaint all of
    // itself, for the open-or-closed mark it would draw beside the device row
    // (the view then also walks its rows to find that one). The device rows
    // carry no such mark here (the tree's root is not decorated): rows added
    // under a closed device leave the view as it is, as rows added to one that
    // already has some do. Otherwise, with hundreds of devices whose channels
    // arrive one after the other, the whole tree was painted again for each.
    void rowsInserted(const QModelIndex& parent, int start, int end) override
    {
        if (parent.isValid() && !rootIsDecorated() && !isExpanded(parent)) {
            QAbstractItemView::rowsInserted(parent, start, end);
            return;
        }
        QTreeWidget::rowsInserted(parent, start, end);
    }

    void updateEditorGeometries() override
    {
        if (holding > 0) {
            placingDue = true;
            return;
        }
        QTreeWidget::updateEditorGeometries();
    }

private:
    int holding = 0;
    bool placingDue = false;
};

DeviceContainerWidget::DeviceContainerWidget(QWidget* parent)
    : QWidget(parent)
{
    // Made with its parent: the tree's own style sheet is then applied once,
    // not again when a layout moves it here.
    tree = new DeviceTreeView(this);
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
        ScheduleVisibleRows();
    });
    connect(tree, &QTreeWidget::itemCollapsed, this, [this] { ScheduleVisibleRows(); });
    connect(tree->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { ScheduleVisibleRows(); });
    visibleRowsTimer = new QTimer(this);
    // Named, so that a profile of the GUI thread tells the timers apart.
    visibleRowsTimer->setObjectName(QStringLiteral("visibleRows"));
    visibleRowsTimer->setSingleShot(true);
    visibleRowsTimer->setInterval(0);
    connect(visibleRowsTimer, &QTimer::timeout, this, &DeviceContainerWidget::MakeVisibleRows);

    const QString buttonStyle = QString("QPushButton { font-size: 18px; }") + "QPushButton { font-weight: bold; }"
                                + "QPushButton:checked { border-style:inset; }";
    // The size the button shows is read when it is first painted.
    const QIcon icon = LazyIconEngine::fromFiles(
        {":images/icons/add-device-large@2x", ":images/icons/add-device-large", ":images/icons/add-device-med@2x",
         ":images/icons/add-device-med", ":images/icons/add-device-small@2x", ":images/icons/add-device-small"});

    buttonAddNew = new QPushButton("Add New Device", this);
    buttonAddNew->setFlat(true);
    buttonAddNew->setAttribute(Qt::WA_TranslucentBackground);
    buttonAddNew->setStyleSheet(buttonStyle);
    buttonAddNew->setMinimumHeight(42);
    buttonAddNew->setIcon(icon);

    layout->addWidget(buttonAddNew);
    layout->addWidget(tree);
    setLayout(layout);
}

QTreeWidget* DeviceContainerWidget::treeWidget() const
{
    return tree;
}

void DeviceContainerWidget::AddDevice(QString token, QString ip, int port)
{
    if (deviceItems.contains(token))
        return;

    auto* item = new QTreeWidgetItem(0);
    item->setData(0, Qt::UserRole, token);
    item->setData(0, Qt::UserRole + 1, QString(""));
    // The row is as high as its widget will be, before the widget exists.
    const QSize rowSize = DeviceWidget::PublishedRowSize();
    if (rowSize.isValid())
        item->setSizeHint(0, rowSize);
    RowContent& content = contents[item];
    content.ip = ip;
    content.port = port;
    // A new row shows the device as connecting.
    content.hasState = true;
    content.state = YVN::DeviceConnecting;
    content.time = QDateTime::currentDateTime();
    content.message = "Connecting";
    deviceItems.insert(token, item);
    tree->addTopLevelItem(item);
    ScheduleVisibleRows();
}

QTreeWidgetItem* DeviceContainerWidget::FindDeviceItem(const QString& token) const
{
    return deviceItems.value(token, nullptr);
}

DeviceWidget* DeviceContainerWidget::ShownRow(QTreeWidgetItem* item) const
{
    return item ? qobject_cast<DeviceWidget*>(tree->itemWidget(item, 0)) : nullptr;
}

DeviceWidget* DeviceContainerWidget::MakeDeviceWidget(QTreeWidgetItem* item)
{
    const RowContent content = contents.value(item);
    auto* row = new DeviceWidget(item->data(0, Qt::UserRole).toString(), item, tree->viewport());
    row->SetIp(content.ip);
    row->SetPort(content.port);
    ShowContent(row, content);
    if (content.camerasShown)
        row->EnableCamerasButton(true);
    if (item->isExpanded())
        row->camerasButton()->setChecked(true);
    connect(row, &DeviceWidget::signal_button_settings, this, &DeviceContainerWidget::signal_button_settings);
    tree->setItemWidget(item, 0, row);
    return row;
}

void DeviceContainerWidget::ScheduleVisibleRows()
{
    if (visibleRowsTimer && !visibleRowsTimer->isActive() && tree->isVisible())
        visibleRowsTimer->start();
}

void DeviceContainerWidget::MakeVisibleRows()
{
    if (!tree->isVisible())
        return;
    // The rows in view and the next screenful, so that scrolling finds them
    // made; at first the rows in view only, the rest a second later.
    constexpr int rowsAheadDelayMs = 1000;
    if (!rowsAhead && !rowsAheadQueued) {
        rowsAheadQueued = true;
        QTimer::singleShot(rowsAheadDelayMs, this, [this] {
            rowsAhead = true;
            ScheduleVisibleRows();
        });
    }
    const int inView = qMax(1, tree->viewport()->height());
    const int reach = (rowsAhead ? 2 : 1) * inView;
    QElapsedTimer slice;
    slice.start();
    for (QTreeWidgetItem* item = tree->itemAt(QPoint(1, 1)); item; item = tree->itemBelow(item)) {
        const int top = tree->visualItemRect(item).top();
        if (top > reach)
            break;
        if (tree->itemWidget(item, 0))
            continue;
        // A row widget takes a millisecond or more: the rows below the view
        // follow in the next slice once this one has had its time.
        if (top > inView && slice.elapsed() >= rowsAheadSliceMs) {
            visibleRowsTimer->start();
            return;
        }
        if (item->parent())
            MakeVideoSourceWidget(item);
        else
            MakeDeviceWidget(item);
    }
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
    tree->HoldWidgetPlacing();
    for (const auto& device : sourcesByDevice) {
        QTreeWidgetItem* deviceItem = FindDeviceItem(device.first);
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
            const QSize rowSize = DeviceWidget::PublishedRowSize();
            if (rowSize.isValid())
                child->setSizeHint(0, rowSize);
            contents.insert(child, RowContent());
            children << child;
        }
        if (children.isEmpty())
            continue;
        contents[deviceItem].camerasShown = true;
        if (DeviceWidget* deviceRow = ShownRow(deviceItem))
            deviceRow->EnableCamerasButton(true);
        deviceItem->addChildren(children);
        // Rows under a closed device are out of sight: their widgets are made
        // when the device is opened or a row is asked for.
        if (deviceItem->isExpanded())
            shown += children;
    }
    tree->PlaceWidgetsNow();
    for (QTreeWidgetItem* child : qAsConst(shown))
        MakeVideoSourceWidget(child);
}

QTreeWidgetItem* DeviceContainerWidget::FindVideoSourceItem(const QString& deviceToken,
                                                            const QString& videoSourceToken) const
{
    QTreeWidgetItem* deviceItem = FindDeviceItem(deviceToken);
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
    ShowContent(row, contents.value(item));
    tree->setItemWidget(item, 0, row);
    return row;
}

void DeviceContainerWidget::ShowContent(DeviceWidget* row, const RowContent& content)
{
    if (!content.name.isNull())
        row->SetName(content.name);
    if (!content.type.isNull())
        row->SetType(content.type);
    if (content.hasImage)
        row->SetImage(content.imagePrefix, content.imageName);
    if (content.hasState)
        row->SetConnectionState(content.state, content.time, content.message);
}

void DeviceContainerWidget::SetRowName(QTreeWidgetItem* item, const QString& name)
{
    contents[item].name = name.isNull() ? QString("") : name;
    if (DeviceWidget* row = ShownRow(item))
        row->SetName(name);
}

void DeviceContainerWidget::SetRowType(QTreeWidgetItem* item, const QString& type)
{
    contents[item].type = type.isNull() ? QString("") : type;
    if (DeviceWidget* row = ShownRow(item))
        row->SetType(type);
}

void DeviceContainerWidget::SetRowImage(QTreeWidgetItem* item, const QString& prefix, const QString& imageName)
{
    RowContent& content = contents[item];
    content.hasImage = true;
    content.imagePrefix = prefix;
    content.imageName = imageName;
    if (DeviceWidget* row = ShownRow(item))
        row->SetImage(prefix, imageName);
}

void DeviceContainerWidget::SetRowState(QTreeWidgetItem* item, int state, const QDateTime& time,
                                        const QString& message)
{
    RowContent& content = contents[item];
    content.hasState = true;
    content.state = state;
    content.time = time;
    content.message = message;
    if (DeviceWidget* row = ShownRow(item))
        row->SetConnectionState(state, time, message);
}

DeviceWidget* DeviceContainerWidget::GetDeviceWidget(QString token)
{
    QTreeWidgetItem* item = FindDeviceItem(token);
    if (!item)
        return nullptr;
    // A row that has not needed its widget yet gets it now.
    if (DeviceWidget* row = ShownRow(item))
        return row;
    return MakeDeviceWidget(item);
}

VideoSourceWidget* DeviceContainerWidget::GetVideoSourceWidget(QString deviceToken, QString videoSourceToken)
{
    QTreeWidgetItem* item = FindVideoSourceItem(deviceToken, videoSourceToken);
    if (!item)
        return nullptr;
    // A row that has not needed its widget yet gets it now.
    if (auto* row = qobject_cast<VideoSourceWidget*>(ShownRow(item)))
        return row;
    return MakeVideoSourceWidget(item);
}

void DeviceContainerWidget::SetDeviceConnectionState(QString deviceToken, int state, QDateTime time, QString message)
{
    if (QTreeWidgetItem* item = FindDeviceItem(deviceToken))
        SetRowState(item, state, time, message);
}

void DeviceContainerWidget::SetDeviceName(QString deviceToken, QString name)
{
    QTreeWidgetItem* item = FindDeviceItem(deviceToken);
    if (!item)
        return;
    textsWidth = -1;
    SetRowName(item, name);
}

void DeviceContainerWidget::SetDeviceType(QString deviceToken, QString type)
{
    QTreeWidgetItem* item = FindDeviceItem(deviceToken);
    if (!item)
        return;
    textsWidth = -1;
    SetRowType(item, type);
}

void DeviceContainerWidget::SetDeviceImage(QString deviceToken, QString prefix, QString imageName)
{
    if (QTreeWidgetItem* item = FindDeviceItem(deviceToken))
        SetRowImage(item, prefix, imageName);
}

void DeviceContainerWidget::SetDeviceAddress(QString deviceToken, QString ip, int port)
{
    QTreeWidgetItem* item = FindDeviceItem(deviceToken);
    if (!item)
        return;
    RowContent& content = contents[item];
    content.ip = ip;
    content.port = port;
    if (DeviceWidget* row = ShownRow(item)) {
        row->SetIp(ip);
        row->SetPort(port);
    }
}

void DeviceContainerWidget::SetVideoSourceName(QString deviceToken, QString videoSourceToken, QString name)
{
    if (QTreeWidgetItem* item = FindVideoSourceItem(deviceToken, videoSourceToken))
        SetRowName(item, name);
}

void DeviceContainerWidget::SetVideoSourceType(QString deviceToken, QString videoSourceToken, QString type)
{
    if (QTreeWidgetItem* item = FindVideoSourceItem(deviceToken, videoSourceToken))
        SetRowType(item, type);
}

void DeviceContainerWidget::SetVideoSourceImage(QString deviceToken, QString videoSourceToken, QString prefix,
                                                QString imageName)
{
    if (QTreeWidgetItem* item = FindVideoSourceItem(deviceToken, videoSourceToken))
        SetRowImage(item, prefix, imageName);
}

void DeviceContainerWidget::SetVideoConnectionState(QString deviceToken, QString videoSourceToken, int state,
                                                    QDateTime& time, QString& message)
{
    if (QTreeWidgetItem* item = FindVideoSourceItem(deviceToken, videoSourceToken))
        SetRowState(item, state, time, message);
}

int DeviceContainerWidget::GetDeviceConnectionState(const QString& deviceToken) const
{
    QTreeWidgetItem* item = FindDeviceItem(deviceToken);
    if (!item)
        return -1;
    return contents.value(item).state;
}

int DeviceContainerWidget::GetRowWidgetCount() const
{
    int made = 0;
    for (auto it = contents.constBegin(); it != contents.constEnd(); ++it)
        made += tree->itemWidget(it.key(), 0) ? 1 : 0;
    return made;
}

bool DeviceContainerWidget::hasDeviceIp(QString ip)
{
    for (QTreeWidgetItem* item : qAsConst(deviceItems)) {
        if (contents.value(item).ip == ip)
            return true;
    }
    return false;
}

bool DeviceContainerWidget::hasDevice(QString token)
{
    return deviceItems.contains(token);
}

void DeviceContainerWidget::SetBackgroundColor(QColor color)
{
    backgroundColor = color;
    if (isVisible())
        update();
}

void DeviceContainerWidget::SetThin(bool thinArg)
{
    if (thin == thinArg)
        return;
    thin = thinArg;
    updateGeometry();
}

namespace {

// What a row takes besides its name and type, and the labels' fonts, from a
// sample row in the application's style (the same for every row).
struct RowMeasures
{
    int fixedWidth = 0;
    int minimumWidth = 0;
    QFont nameFont;
    QFont typeFont;
};

const RowMeasures& rowMeasures()
{
    static const RowMeasures measures = [] {
        RowMeasures m;
        DeviceWidget sample(QString(), nullptr, nullptr);
        sample.EnableCamerasButton(true);
        sample.ensurePolished();
        sample.nameLabel()->ensurePolished();
        sample.typeLabel()->ensurePolished();
        m.nameFont = sample.nameLabel()->font();
        m.typeFont = sample.typeLabel()->font();
        m.fixedWidth = sample.minimumSizeHint().width();
        sample.SetName("Name");
        sample.SetType("Type");
        m.minimumWidth = sample.minimumSizeHint().width();
        return m;
    }();
    return measures;
}

} // namespace

int DeviceContainerWidget::RowsWidth() const
{
    // Every row's fixed parts and the widest name and type that still show
    // whole on their two lines; the tree's frame, scroll bar and item padding.
    const RowMeasures& measures = rowMeasures();
    const QMargins outer = layout->contentsMargins();
    const int frame = 2 * tree->frameWidth() + tree->verticalScrollBar()->sizeHint().width() + outer.left()
                      + outer.right() + 2 * 4;
    const QFontMetrics nameMetrics(measures.nameFont);
    const QFontMetrics typeMetrics(measures.typeFont);
    // Measured again only after a name or type changed.
    if (textsWidth < 0) {
        textsWidth = 0;
        for (QTreeWidgetItem* item : qAsConst(deviceItems)) {
            const RowContent& content = contents[item];
            textsWidth = qMax(textsWidth, ElidingLabel::FittingWidth(content.name, nameMetrics, 2)
                                              + ElidingLabel::FittingWidth(content.type, typeMetrics, 2));
        }
    }
    const int texts = textsWidth;
    // A little room so that a text measured to the pixel is not cut.
    constexpr int slack = 8;
    return measures.fixedWidth + frame + texts + slack;
}

QSize DeviceContainerWidget::sizeHint() const
{
    const char* name = thin ? "devicecontainer_size_thin" : "devicecontainer_size";
    const QVariant size = qApp->property(name);
    if (!size.isValid() || !size.canConvert<QSize>())
        return QSize(-1, -1);
    QSize hint = size.toSize();
    if (!thin || deviceItems.isEmpty())
        return hint;
    // The thin tree still shows whole rows: as wide as its rows need, up to
    // the normal size and to a third of the window, so that the grid keeps
    // two thirds of it; names that still do not fit are cut at their end. A
    // width the user drags the tree to is the window's to keep.
    const QVariant normal = qApp->property("devicecontainer_size");
    int widest = normal.canConvert<QSize>() ? qMax(hint.width(), normal.toSize().width()) : hint.width();
    if (window() != this && window()->width() > 0)
        widest = qMin(widest, qMax(hint.width(), window()->width() / 3));
    hint.setWidth(qBound(hint.width(), RowsWidth(), widest));
    return hint;
}

QSize DeviceContainerWidget::minimumSizeHint() const
{
    // Never narrower than a row's fixed parts: the toggle, the lamp and the
    // gear are never cut.
    QSize minimum = QWidget::minimumSizeHint();
    if (!deviceItems.isEmpty()) {
        const QMargins outer = layout->contentsMargins();
        minimum.setWidth(qMax(minimum.width(), rowMeasures().minimumWidth + 2 * tree->frameWidth()
                                                   + tree->verticalScrollBar()->sizeHint().width() + outer.left()
                                                   + outer.right() + 2 * 4));
    }
    return minimum;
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
    // The device's item with its source items and every row widget on them.
    QTreeWidgetItem* item = deviceItems.take(deviceTokenArg);
    if (!item)
        return;
    QPointer<QWidget> deviceRow = tree->itemWidget(item, 0);
    ReleaseSourceRows(item);
    contents.remove(item);
    textsWidth = -1;
    releaseItemWidget(tree, item);
    delete item;
    if (deviceRow)
        deviceRow->deleteLater();
    ScheduleVisibleRows();
}

void DeviceContainerWidget::RemoveVideoSources(QString deviceToken)
{
    QTreeWidgetItem* item = FindDeviceItem(deviceToken);
    if (!item)
        return;
    ReleaseSourceRows(item);
    qDeleteAll(item->takeChildren());
    ScheduleVisibleRows();
}

void DeviceContainerWidget::ReleaseSourceRows(QTreeWidgetItem* deviceItem)
{
    for (int i = 0; i < deviceItem->childCount(); ++i) {
        contents.remove(deviceItem->child(i));
        releaseItemWidget(tree, deviceItem->child(i));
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
    case QEvent::Show:
        // The rows in view are made as the tree is shown, so that the
        // window's first paint has them: the event loop may paint the window
        // before a timer started now comes round.
        MakeVisibleRows();
        return QWidget::eventFilter(watched, event);
    case QEvent::Resize:
        // More rows may be in view now.
        ScheduleVisibleRows();
        return QWidget::eventFilter(watched, event);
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
