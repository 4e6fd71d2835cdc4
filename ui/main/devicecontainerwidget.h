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

class DeviceTreeView;
class DeviceWidget;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;
class VideoSourceWidget;

// The device tree of the "Configured Devices" dock: an "Add New Device"
// button above one row per configured device, with the device's video
// sources as child rows. A discovered device dropped on the tree, and a
// device row's settings gear, come out as the tree's signals; the main
// window connects them and the button where it builds the tree.
//
// Every row is an item of the tree at once, in order, with what it shows
// (name, type, picture, state, address) kept here; its widget is made when
// the row comes into view, when its device is opened, or when it is asked for
// (GetDeviceWidget, GetVideoSourceWidget), so that a table of hundreds of
// devices costs only the rows on screen. The widgets belong to the tree's
// viewport and go with their items.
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
    // Takes every source row from under the device row (the device row stays).
    void RemoveVideoSources(QString deviceToken);
    // The widget of a device row, made on this call when the row has none yet.
    DeviceWidget* GetDeviceWidget(QString token);
    // The widget of a source row, made on this call when the row has none yet.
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

    // The connection state a device row shows (YVN::DeviceConnectionState),
    // whether or not it has its widget yet; -1 for a token without a row.
    int GetDeviceConnectionState(const QString& deviceToken) const;
    // The number of rows that have their widgets now (devices and sources).
    int GetRowWidgetCount() const;

    bool hasDeviceIp(QString ip);
    bool hasDevice(QString token);
    int GetDeviceCount() const { return deviceItems.size(); }
    void SetBackgroundColor(QColor color);

    // While the live page is shown the tree asks for the thin size
    // ("devicecontainer_size_thin"), else for "devicecontainer_size"; either
    // is widened to what the rows need to show their toggles, lamps and gears
    // with their names, up to the normal size (the thin one, up to a third of
    // the window).
    void SetThin(bool thinArg);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    QTreeWidget* treeWidget() const;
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
    // What a row shows, kept for every row, with or without its widget.
    struct RowContent
    {
        QString name;
        QString type;
        QString imagePrefix;
        QString imageName;
        bool hasImage = false;
        int state = 0;
        bool hasState = false;
        QDateTime time;
        QString message;
        // Device rows only: the address and whether the toggle shows.
        QString ip;
        int port = 0;
        bool camerasShown = false;
    };

    // Reads a dropped discovered device; false (logged) for a payload that
    // cannot be read.
    static bool ReadDroppedDevice(const QMimeData* mimeData, DiscoverdDevice& device);
    QTreeWidgetItem* FindDeviceItem(const QString& token) const;
    // Forgets what the source rows under the device item show and lets their
    // widgets go; the items stay for the caller.
    void ReleaseSourceRows(QTreeWidgetItem* deviceItem);
    QTreeWidgetItem* FindVideoSourceItem(const QString& deviceToken, const QString& videoSourceToken) const;
    DeviceWidget* MakeDeviceWidget(QTreeWidgetItem* item);
    VideoSourceWidget* MakeVideoSourceWidget(QTreeWidgetItem* item);
    // The row's widget if it has one already.
    DeviceWidget* ShownRow(QTreeWidgetItem* item) const;
    // Puts what a row keeps on its (new) widget.
    static void ShowContent(DeviceWidget* row, const RowContent& content);
    // Keep what a device or source row shows, and show it if the row has its
    // widget.
    void SetRowName(QTreeWidgetItem* item, const QString& name);
    void SetRowType(QTreeWidgetItem* item, const QString& type);
    void SetRowImage(QTreeWidgetItem* item, const QString& prefix, const QString& imageName);
    void SetRowState(QTreeWidgetItem* item, int state, const QDateTime& time, const QString& message);
    // Makes the widgets of the rows in view and of the next screenful, soon;
    // those of the next screenful only from a second after the tree was first
    // shown (rows nobody sees yet leave the window's start to what is in view).
    // The rows in view are made at once; those of the next screenful a few
    // milliseconds' worth at a time (rowsAheadSliceMs), each slice from the
    // event loop, since they come while the devices' answers do.
    void ScheduleVisibleRows();
    void MakeVisibleRows();
    // The width rows need: every fixed part, and the names up to the normal width.
    int RowsWidth() const;

    DeviceTreeView* tree = nullptr;
    QVBoxLayout* layout = nullptr;
    // Device items by token, and what every row shows. The items belong to
    // the tree; the widgets, once made, to its viewport.
    QHash<QString, QTreeWidgetItem*> deviceItems;
    QHash<QTreeWidgetItem*, RowContent> contents;
    QColor backgroundColor = YVN::StyleColor("color_white");
    QPushButton* buttonAddNew = nullptr;
    QTimer* visibleRowsTimer = nullptr;
    // The next screenful of rows is made too (the tree has been shown a while).
    bool rowsAhead = false;
    bool rowsAheadQueued = false;
    static constexpr int rowsAheadSliceMs = 4;
    // The widest name and type of the device rows together, as RowsWidth
    // measures them; -1 while a change has not been measured.
    mutable int textsWidth = -1;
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
