#pragma once

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QPair>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QVector>
#include <QWidget>

#include "core/records.h"
#include "core/stylesheet.h"
#include "core/streamingsource.h"
#include "net/devicediscovery.h"

class DeviceWidget;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;
class VideoSourceWidget;

// The device tree of the "Configured Devices" dock: an "Add New Device"
// button above one row per configured device, with the device's video
// sources as child rows. A discovered device dropped on the tree, and a
// device row's settings gear, come out as the tree's signals; the main
// window connects them and the button where it builds the tree. The rows are
// widgets of the tree's view and go with their items.
class DeviceContainerWidget : public QWidget
{
    Q_OBJECT

public:
    explicit DeviceContainerWidget(QWidget* parent = nullptr);

    void AddDevice(QString token, QString ip, int port);
    void AddVideoSource(QString deviceToken, QString videoSourceToken);
    // Adds the rows of the sources not shown yet, as one batch.
    void AddVideoSources(QString deviceToken, QStringList videoSourceTokens);
    void AddVideoSources(const QVector<QPair<QString, QStringList>>& sourcesByDevice);
    DeviceWidget* GetDeviceWidget(QString token);
    // The widget of a source row; a row under a device that was never opened
    // gets its widget on this call.
    VideoSourceWidget* GetVideoSourceWidget(QString deviceToken, QString videoSourceToken);

    void SetDeviceConnectionState(QString deviceToken, int state, QDateTime time, QString message);
    void SetDeviceName(QString deviceToken, QString name);
    void SetDeviceType(QString deviceToken, QString type);
    void SetDeviceImage(QString deviceToken, QString prefix, QString imageName);
    // The address a device row carries, after an edit of the device.
    void SetDeviceAddress(QString deviceToken, QString ip, int port);
    void SetVideoSourceName(QString deviceToken, QString videoSourceToken, QString name);
    void SetVideoSourceType(QString deviceToken, QString videoSourceToken, QString type);
    void SetVideoSourceImage(QString deviceToken, QString videoSourceToken, QString prefix, QString imageName);
    void SetVideoConnectionState(QString deviceToken, QString videoSourceToken, int state, QDateTime& time,
                                 QString& message);

    bool hasDeviceIp(QString ip);
    bool hasDevice(QString token);
    int GetDeviceCount() const { return deviceWidgets.size(); }
    void SetBackgroundColor(QColor color);

    // While the live page is shown the tree asks for the thin size
    // ("devicecontainer_size_thin"), else for "devicecontainer_size".
    void SetThin(bool thinArg) { thin = thinArg; }
    QSize sizeHint() const override;

    QTreeWidget* treeWidget() const { return tree; }
    QPushButton* addNewDeviceButton() const { return buttonAddNew; }

signals:
    void signal_add_discovered_device(DiscoverdDevice deviceArg);
    // The settings gear of a device row was pressed.
    void signal_button_settings(QString deviceTokenArg);
    int signal_getVideoSourceConnectionState(QString deviceTokenArg, QString videoSourceTokenArg,
                                             QDateTime& lastConnectTSArg, QString& lastErrorArg);
    int signal_getDeviceConnectionState(QString deviceTokenArg, QDateTime& lastConnectTSArg, QString& lastErrorArg);

public slots:
    void slot_deviceRemoved(QString deviceTokenArg);
    void slot_AddVideoSource(QString deviceTokenArg, YVN::LiveStreamingSource videoSourceArg,
                             YVNProduct productInfoArg);
    void slot_addOrUpdateVideoSource(QString deviceTokenArg, QString videoSourceTokenArg);
    void slot_cameras_expanded(bool expandedArg);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Reads a dropped discovered device; false (logged) for a payload that
    // cannot be read.
    static bool ReadDroppedDevice(const QMimeData* mimeData, DiscoverdDevice& device);
    QTreeWidgetItem* FindDeviceItem(const QString& token) const;
    QTreeWidgetItem* FindVideoSourceItem(const QString& deviceToken, const QString& videoSourceToken);
    VideoSourceWidget* MakeVideoSourceWidget(QTreeWidgetItem* item);
    // The source row's widget if it has one already.
    VideoSourceWidget* ShownVideoSourceWidget(const QString& deviceToken, const QString& videoSourceToken) const;

    // What a source row without widget is to show once it gets one.
    struct SourceRowLook
    {
        QString name;
        QString type;
        QString imagePrefix;
        QString imageName;
        bool hasState = false;
        int state = 0;
        QDateTime time;
        QString message;
    };
    QHash<QTreeWidgetItem*, SourceRowLook> waitingLooks;

    QTreeWidget* tree = nullptr;
    QVBoxLayout* layout = nullptr;
    // The rows: widgets of the tree's items, owned by the tree's viewport and
    // released with their items.
    QVector<DeviceWidget*> deviceWidgets;
    QVector<VideoSourceWidget*> videoSourceWidgets;
    QColor backgroundColor = YVN::StyleColor("color_white");
    QPushButton* buttonAddNew = nullptr;
    bool thin = false;
};

// Row heights for a device tree: 36 for source rows, 56 for device rows.
class TreeWidgetRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit TreeWidgetRowDelegate(QTreeWidget* treeArg);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QTreeWidget* tree = nullptr;
};
