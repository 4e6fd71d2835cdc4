// The device tree with its device and video-source rows, and the discovered
// device list with its rows: row contents, lamp states, drag payloads, drops,
// removal.

#include "app/startup.h"
#include "ui/common/drawwidget.h"
#include "ui/main/deviceconfigurationpage.h"
#include "ui/main/devicecontainerwidget.h"
#include "ui/main/devicewidget.h"
#include "ui/main/discovereddevicecontainerwidget.h"
#include "ui/main/discovereddevicewidget.h"
#include "ui/main/mainwindow.h"
#include "ui/main/videosourcewidget.h"

#include "programhome.h"
#include "scripteduser.h"

#include <QApplication>
#include <QDataStream>
#include <QDockWidget>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

QImage picture(DrawWidget* widget)
{
    return widget->GetDrawPixmap(QSize(64, 64)).toImage().convertToFormat(QImage::Format_ARGB32);
}

QImage sizedImage(const QString& name)
{
    return QImage(":/images/sized/64/" + name).convertToFormat(QImage::Format_ARGB32);
}

bool dragEnterAccepted(QWidget* target, const QString& format)
{
    QMimeData mime;
    mime.setData(format, QByteArray("x"));
    QDragEnterEvent enter(QPoint(3, 3), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    return enter.isAccepted();
}

// A drag that enters the widget and is dropped there; whether the drop was
// accepted.
bool dropOn(QWidget* target, const QString& format, const QByteArray& payload, Qt::DropAction* action = nullptr)
{
    QMimeData mime;
    mime.setData(format, payload);
    QDragEnterEvent enter(QPoint(3, 3), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(3, 3), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    if (action)
        *action = drop.dropAction();
    return drop.isAccepted();
}

DiscoverdDevice reply(const QString& ip, const QString& model, const QString& name)
{
    DiscoverdDevice device;
    device.ip = ip;
    device.port = 8000;
    device.model = model;
    device.name = name;
    device.MAC = "00:11:22:33:44:55";
    device.serial = "SN-" + ip;
    device.version = "V1.2";
    device.manufacturer = "Maker";
    device.xaddrs = "http://" + ip + ":8000/onvif/device_service";
    device.channelCount = 4;
    return device;
}

// The share of a child's area in the painted row that is darker than the
// grey level given.
double darkShare(QWidget& row, const QWidget* child, int below)
{
    const QImage image = row.grab(child->geometry()).toImage();
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            dark += qGray(image.pixel(x, y)) < below ? 1 : 0;
    return double(dark) / (image.width() * image.height());
}

// Reports the region of every paint event a widget gets, while it lives.
class PaintWatch : public QObject
{
public:
    PaintWatch(QWidget* widget, std::function<void(const QRegion&)> seenArg)
        : seen(std::move(seenArg))
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            seen(static_cast<QPaintEvent*>(event)->region());
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void(const QRegion&)> seen;
};

} // namespace

class TestDeviceRows : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir home;
    ScriptedUser user;

private slots:
    void initTestCase()
    {
        QVERIFY(PrepareProgramAt(home));
        UserInteraction::setDefaults(user.interaction());
    }

    void lampStates_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("image");
        QTest::newRow("online") << 1 << "status_green";
        QTest::newRow("connecting") << 2 << "status_yellow";
        QTest::newRow("bad login") << 6 << "status_yellow";
        QTest::newRow("not connected") << 0 << "status_red";
        QTest::newRow("time-out") << 4 << "status_red";
        QTest::newRow("unknown") << 99 << "status_red";
    }

    void lampStates()
    {
        QFETCH(int, state);
        QFETCH(QString, image);
        DeviceContainerWidget tree;
        tree.AddDevice("{d}", "10.0.0.1", 80);
        DeviceWidget* row = tree.GetDeviceWidget("{d}");
        QCOMPARE(row->statusImageName(), QString("status_yellow"));
        QCOMPARE(row->statusLamp()->toolTip(), QString("Connecting"));
        tree.SetDeviceConnectionState("{d}", state, QDateTime::currentDateTime(), "Message");
        QCOMPARE(row->statusImageName(), image);
        QCOMPARE(picture(row->statusLamp()), sizedImage(image));
        QCOMPARE(row->statusLamp()->toolTip(), QString("Message"));
    }

    void rowTexts()
    {
        DeviceContainerWidget tree;
        tree.AddDevice("{d}", "10.0.0.1", 80);
        tree.AddDevice("{d}", "10.0.0.2", 81); // a second add changes nothing
        QCOMPARE(tree.GetDeviceCount(), 1);
        DeviceWidget* row = tree.GetDeviceWidget("{d}");
        QCOMPARE(row->GetIp(), QString("10.0.0.1"));
        QCOMPARE(row->GetPort(), 80);
        QCOMPARE(row->sizeHint(), QSize(100, 80));

        tree.SetDeviceName("{d}", "<i>Yard</i>");
        tree.SetDeviceType("{d}", "8MP <b>PTZ</b>");
        QCOMPARE(row->nameLabel()->textFormat(), Qt::PlainText);
        QCOMPARE(row->typeLabel()->textFormat(), Qt::PlainText);
        QCOMPARE(row->nameLabel()->text(), QString("<i>Yard</i>"));
        QCOMPARE(row->typeLabel()->text(), QString("8MP <b>PTZ</b>"));
        tree.SetDeviceConnectionState("{d}", 0, QDateTime(), "<b>refused</b>");
        QVERIFY(row->statusLamp()->toolTip().contains("&lt;b&gt;refused&lt;/b&gt;"));

        tree.SetDeviceImage("{d}", ":images/sized", "vx-2b43-i");
        QCOMPARE(picture(row->picture()), sizedImage("vx-2b43-i"));
        // A product without picture: the unknown device.
        tree.SetDeviceImage("{d}", ":images/sized", "");
        QCOMPARE(picture(row->picture()), sizedImage("unknowndevice"));

        // Setters for rows that do not exist do nothing.
        tree.SetDeviceName("{D}", "x");
        tree.SetVideoSourceName("{d}", "none", "x");
        QCOMPARE(row->nameLabel()->text(), QString("<i>Yard</i>"));
    }

    void videoSources()
    {
        DeviceContainerWidget tree;
        tree.AddDevice("{d}", "10.0.0.1", 80);
        DeviceWidget* row = tree.GetDeviceWidget("{d}");
        QVERIFY(row->camerasButton()->isHidden());

        tree.AddVideoSource("{unknown}", "0");
        tree.AddVideoSource("{D}", "0"); // tokens differ in case: another device
        QVERIFY(!tree.GetVideoSourceWidget("{unknown}", "0"));
        QVERIFY(!tree.GetVideoSourceWidget("{D}", "0"));
        QVERIFY(row->camerasButton()->isHidden());

        YVNProduct product;
        product.imageBaseName = "ipc-t2240-f";
        YVN::LiveStreamingSource source;
        source.token = "0";
        source.name = "Channel 1";
        source.model = "IPC-T2240-F";
        tree.slot_AddVideoSource("{d}", source, product);
        tree.AddVideoSource("{d}", "0");
        tree.AddVideoSource("{d}", "1");
        QTreeWidgetItem* item = row->treeItem();
        QCOMPARE(item->childCount(), 2);
        QCOMPARE(item->child(0)->data(0, Qt::UserRole).toString(), QString("{d}"));
        QCOMPARE(item->child(1)->data(0, Qt::UserRole + 1).toString(), QString("1"));
        QCOMPARE(item->data(0, Qt::UserRole + 1).toString(), QString(""));
        VideoSourceWidget* first = tree.GetVideoSourceWidget("{d}", "0");
        QCOMPARE(first->nameLabel()->text(), QString("Channel 1"));
        QCOMPARE(first->typeLabel()->text(), QString("IPC-T2240-F"));
        QCOMPARE(picture(first->picture()), sizedImage("ipc-t2240-f"));
        QCOMPARE(first->nameLabel()->textFormat(), Qt::PlainText);
        QVERIFY(!first->camerasButton());

        // The toggle shows from the first source on; the item opens and
        // closes with it and the gear stays the dark one on the white row.
        QVERIFY(!row->camerasButton()->isHidden());
        QVERIFY(!item->isExpanded());
        row->camerasButton()->click();
        QVERIFY(item->isExpanded());
        QCOMPARE(row->gearImageName(), QString("gear2"));
        QVERIFY(row->isExpanded());
        row->camerasButton()->click();
        QVERIFY(!item->isExpanded());
        QCOMPARE(row->gearImageName(), QString("gear2"));

        // The gear asks for the settings of the device.
        QSignalSpy settings(row, &DeviceWidget::signal_button_settings);
        QTest::mouseClick(row->settingsGear(), Qt::LeftButton);
        QCOMPARE(settings.size(), 1);
        QCOMPARE(settings[0][0].toString(), QString("{d}"));

        // Removal takes every row of the device and nothing else.
        tree.AddDevice("{e}", "10.0.0.2", 80);
        tree.AddVideoSource("{e}", "0");
        QPointer<QWidget> gone = first;
        QPointer<QWidget> goneDevice = row;
        tree.slot_deviceRemoved("{d}");
        QVERIFY(!tree.GetDeviceWidget("{d}"));
        QVERIFY(!tree.GetVideoSourceWidget("{d}", "0"));
        QVERIFY(!tree.GetVideoSourceWidget("{d}", "1"));
        QVERIFY(!tree.hasDeviceIp("10.0.0.1"));
        QVERIFY(tree.hasDeviceIp("10.0.0.2"));
        QVERIFY(tree.GetVideoSourceWidget("{e}", "0"));
        QCOMPARE(tree.treeWidget()->topLevelItemCount(), 1);
        QTRY_VERIFY(gone.isNull() && goneDevice.isNull());
        tree.slot_deviceRemoved("{unknown}");
        QCOMPARE(tree.GetDeviceCount(), 1);
    }

    // Rows under a device that was never opened carry no widget until it is
    // opened or the row is asked for; what was set meanwhile then shows.
    void sourceRowWidgetsComeWhenNeeded()
    {
        DeviceContainerWidget tree;
        tree.AddDevice("{d}", "10.0.0.1", 80);
        DeviceWidget* row = tree.GetDeviceWidget("{d}");
        QTreeWidgetItem* item = row->treeItem();
        tree.AddVideoSources("{d}", {"1", "2", "2", "3"});
        QCOMPARE(item->childCount(), 3);
        for (int i = 0; i < item->childCount(); ++i)
            QVERIFY(!tree.treeWidget()->itemWidget(item->child(i), 0));
        QVERIFY(!row->camerasButton()->isHidden());
        tree.SetVideoSourceName("{d}", "1", "Gate");
        tree.SetVideoSourceType("{d}", "2", "Dome");
        tree.SetVideoSourceImage("{d}", "2", ":images/sized", "ipc-t2240-f");
        QDateTime when = QDateTime::currentDateTime();
        QString text = "Online";
        tree.SetVideoConnectionState("{d}", "3", 1, when, text);

        row->camerasButton()->click();
        QVERIFY(item->isExpanded());
        for (int i = 0; i < item->childCount(); ++i)
            QVERIFY(tree.treeWidget()->itemWidget(item->child(i), 0));
        QCOMPARE(tree.GetVideoSourceWidget("{d}", "1")->nameLabel()->text(), QString("Gate"));
        QCOMPARE(tree.GetVideoSourceWidget("{d}", "2")->typeLabel()->text(), QString("Dome"));
        QCOMPARE(picture(tree.GetVideoSourceWidget("{d}", "2")->picture()), sizedImage("ipc-t2240-f"));
        QCOMPARE(tree.GetVideoSourceWidget("{d}", "3")->statusImageName(), QString("status_green"));

        // Under an open device a new row gets its widget at once, and a row
        // asked for under a closed one gets it on the call.
        tree.AddVideoSource("{d}", "4");
        QVERIFY(tree.treeWidget()->itemWidget(item->child(3), 0));
        tree.AddDevice("{e}", "10.0.0.2", 80);
        tree.AddVideoSource("{e}", "1");
        QTreeWidgetItem* other = tree.GetDeviceWidget("{e}")->treeItem();
        QVERIFY(!tree.treeWidget()->itemWidget(other->child(0), 0));
        VideoSourceWidget* made = tree.GetVideoSourceWidget("{e}", "1");
        QVERIFY(made);
        QCOMPARE(tree.treeWidget()->itemWidget(other->child(0), 0), made);
        QCOMPARE(tree.GetVideoSourceWidget("{e}", "1"), made);
        QVERIFY(!tree.GetVideoSourceWidget("{e}", "2"));
    }

    void dragPayloads()
    {
        DeviceContainerWidget tree;
        tree.AddDevice("{d}", "10.0.0.1", 80);
        tree.AddVideoSource("{d}", "src");

        std::unique_ptr<QMimeData> device(tree.GetDeviceWidget("{d}")->CreateMimeData());
        QCOMPARE(device->formats(), QStringList{"yvn:onvif_device"});
        QDataStream deviceStream(device->data("yvn:onvif_device"));
        deviceStream.setVersion(QDataStream::Qt_5_12);
        QString token;
        deviceStream >> token;
        QCOMPARE(token, QString("{d}"));
        QVERIFY(deviceStream.atEnd());

        std::unique_ptr<QMimeData> source(tree.GetVideoSourceWidget("{d}", "src")->CreateMimeData());
        QCOMPARE(source->formats(), QStringList{"yvn:live_video_source"});
        QDataStream sourceStream(source->data("yvn:live_video_source"));
        sourceStream.setVersion(QDataStream::Qt_5_12);
        QString deviceToken, sourceToken;
        sourceStream >> deviceToken >> sourceToken;
        QCOMPARE(deviceToken, QString("{d}"));
        QCOMPARE(sourceToken, QString("src"));
        QVERIFY(sourceStream.atEnd());

        // Only discovered devices may be dropped on the tree.
        QWidget* viewport = tree.treeWidget()->viewport();
        QVERIFY(dragEnterAccepted(viewport, DiscoverdDevice::MimeType));
        QVERIFY(!dragEnterAccepted(viewport, "yvn:onvif_device"));
        QVERIFY(!dragEnterAccepted(viewport, "yvn:live_video_source"));
    }

    void droppedRecordArrivesWhole()
    {
        DeviceContainerWidget tree;
        QSignalSpy added(&tree, &DeviceContainerWidget::signal_add_discovered_device);
        const DiscoverdDevice device = reply("10.0.0.5", "VX-2B43-I", "cam");
        Qt::DropAction action = Qt::IgnoreAction;
        QVERIFY(dropOn(tree.treeWidget()->viewport(), DiscoverdDevice::MimeType, device.toPayload(), &action));
        QCOMPARE(action, Qt::MoveAction);
        QCOMPARE(added.size(), 1);
        const DiscoverdDevice got = added[0][0].value<DiscoverdDevice>();
        QCOMPARE(got.toPayload(), device.toPayload());
        QCOMPARE(tree.GetDeviceCount(), 0); // the drop itself adds no row

        // Payloads that cannot be read.
        for (const QByteArray& bad : {QByteArray(), QByteArray(3, '\xff'), device.toPayload().left(20),
                                      QByteArray("plain text, not a record")}) {
            QVERIFY(!dropOn(tree.treeWidget()->viewport(), DiscoverdDevice::MimeType, bad));
        }
        QCOMPARE(added.size(), 1);
    }

    void sizeHints()
    {
        auto window = std::make_unique<MainWindow>(nullptr);
        const QSize normal = qApp->property("devicecontainer_size").toSize();
        const QSize thin = qApp->property("devicecontainer_size_thin").toSize();
        QCOMPARE(window->deviceTree()->sizeHint(), normal);
        window->slot_navbar_button_liveview();
        QCOMPARE(window->deviceTree()->sizeHint(), thin);
        window->slot_navbar_button_playback();
        QCOMPARE(window->deviceTree()->sizeHint(), normal);
        window.reset();

        // Without the published row size.
        const QVariant published = qApp->property("devicewidget_size");
        qApp->setProperty("devicewidget_size", QVariant());
        DeviceWidget row("{d}", nullptr, nullptr);
        QVERIFY(!row.sizeHint().isValid());
        QCOMPARE(row.picture()->minimumSize(), QSize(64, 64));
        qApp->setProperty("devicewidget_size", published);
        DeviceWidget sized("{d}", nullptr, nullptr);
        QCOMPARE(sized.picture()->minimumSize(), QSize(64, 51));
    }

    // A long table: every row is an item at once and keeps what it shows,
    // but only the rows in view (and a screenful ahead) get widgets; the
    // others get theirs when they are scrolled to or asked for.
    void rowWidgetsComeIntoView()
    {
        DeviceContainerWidget tree;
        constexpr int count = 120;
        auto token = [](int i) { return QString("{%1}").arg(i); };
        for (int i = 0; i < count; ++i) {
            tree.AddDevice(token(i), QString("10.1.0.%1").arg(i), 80);
            tree.SetDeviceName(token(i), QString("Camera %1").arg(i));
        }
        QCOMPARE(tree.GetDeviceCount(), count);
        QCOMPARE(tree.GetRowWidgetCount(), 0);
        tree.resize(500, 700);
        tree.show();
        QTreeWidget* view = tree.treeWidget();
        QTRY_VERIFY(view->itemWidget(view->topLevelItem(0), 0));
        QVERIFY(tree.GetRowWidgetCount() < 40);
        QTreeWidgetItem* last = view->topLevelItem(count - 1);
        QVERIFY(!view->itemWidget(last, 0));
        // Rows are as high before their widgets come as after.
        QCOMPARE(view->visualItemRect(last).height(), view->visualItemRect(view->topLevelItem(0)).height());

        // A row without widget still answers and keeps what it is told.
        QVERIFY(tree.hasDeviceIp(QString("10.1.0.%1").arg(count - 1)));
        QCOMPARE(tree.GetDeviceConnectionState(token(count - 1)), 2);
        tree.SetDeviceConnectionState(token(count - 1), 1, QDateTime::currentDateTime(), "Online");
        tree.SetDeviceType(token(count - 1), "Dome");
        tree.AddVideoSource(token(count - 1), "1");
        QCOMPARE(tree.GetDeviceConnectionState(token(count - 1)), 1);
        QVERIFY(!view->itemWidget(last, 0));

        view->scrollToBottom();
        QTRY_VERIFY(view->itemWidget(last, 0));
        auto* row = qobject_cast<DeviceWidget*>(view->itemWidget(last, 0));
        QCOMPARE(row, tree.GetDeviceWidget(token(count - 1)));
        QCOMPARE(row->nameLabel()->text(), QString("Camera %1").arg(count - 1));
        QCOMPARE(row->typeLabel()->text(), QString("Dome"));
        QCOMPARE(row->statusImageName(), QString("status_green"));
        QCOMPARE(row->statusLamp()->toolTip(), QString("Online"));
        QVERIFY(!row->camerasButton()->isHidden());

        // A row far from view goes without ever having had a widget.
        QTreeWidgetItem* middle = view->topLevelItem(count / 2);
        QVERIFY(!view->itemWidget(middle, 0));
        tree.slot_deviceRemoved(token(count / 2));
        QCOMPARE(tree.GetDeviceCount(), count - 1);
        QVERIFY(!tree.hasDevice(token(count / 2)));
        QVERIFY(!tree.hasDeviceIp(QString("10.1.0.%1").arg(count / 2)));
        QCOMPARE(tree.GetDeviceConnectionState(token(count / 2)), -1);
        QCOMPARE(view->topLevelItemCount(), count - 1);
    }

    // At first only the rows in view get widgets; the next screenful, made
    // ahead for scrolling, follows a while later.
    void rowsAheadFollowTheRowsInView()
    {
        DeviceContainerWidget tree;
        constexpr int count = 60;
        for (int i = 0; i < count; ++i)
            tree.AddDevice(QString("{%1}").arg(i), QString("10.2.0.%1").arg(i), 80);
        tree.resize(500, 700);
        tree.show();
        QTreeWidget* view = tree.treeWidget();
        QTRY_VERIFY(view->itemWidget(view->topLevelItem(0), 0));
        QTreeWidgetItem* below = view->topLevelItem(0);
        while (below && view->visualItemRect(below).top() <= view->viewport()->height())
            below = view->itemBelow(below);
        QVERIFY(below);
        QVERIFY(view->itemWidget(view->itemAbove(below), 0));
        QVERIFY(!view->itemWidget(below, 0));
        QTRY_VERIFY(view->itemWidget(below, 0));
        QVERIFY(!view->itemWidget(view->topLevelItem(count - 1), 0));
    }

    // Channel rows added under a closed device repaint that device's row, not
    // the whole tree (hundreds of devices answer one after the other at start).
    void rowsUnderAClosedDeviceRepaintItsRowOnly()
    {
        DeviceContainerWidget tree;
        for (int i = 0; i < 6; ++i)
            tree.AddDevice(QString("{%1}").arg(i), QString("10.3.0.%1").arg(i), 80);
        tree.resize(500, 700);
        tree.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tree));
        QTreeWidget* view = tree.treeWidget();
        QTRY_VERIFY(view->itemWidget(view->topLevelItem(5), 0));
        QWidget* first = view->itemWidget(view->topLevelItem(0), 0);

        QRegion viewportPainted;
        bool firstRowPainted = false;
        PaintWatch viewportWatch(view->viewport(), [&](const QRegion& region) { viewportPainted += region; });
        PaintWatch rowWatch(first, [&](const QRegion&) { firstRowPainted = true; });
        // A paint of the first row also paints what the show left to paint.
        first->update();
        QTRY_VERIFY(firstRowPainted);
        viewportPainted = QRegion();
        firstRowPainted = false;
        tree.AddVideoSources("{0}", {"1", "2", "3", "4"});
        QTRY_VERIFY(firstRowPainted);
        QVERIFY(!viewportPainted.intersects(view->visualItemRect(view->topLevelItem(4))));

        // Opened, the device shows its rows below it, each with its widget.
        qobject_cast<DeviceWidget*>(first)->camerasButton()->click();
        QTreeWidgetItem* device = view->topLevelItem(0);
        QCOMPARE(view->itemBelow(device), device->child(0));
        for (int i = 0; i < device->childCount(); ++i) {
            QTreeWidgetItem* child = device->child(i);
            QVERIFY(view->visualItemRect(child).top() >= view->visualItemRect(device).bottom());
            QTRY_VERIFY(view->itemWidget(child, 0)
                        && view->visualItemRect(child).contains(view->itemWidget(child, 0)->geometry()));
        }
    }

    // The open toggle is the closed one with the other arrow: never a dark
    // (sunken) box.
    void openToggleLooksLikeTheClosedOne()
    {
        DeviceWidget row("{d}", nullptr, nullptr);
        row.EnableCamerasButton(true);
        row.resize(700, 80);
        row.show();
        QPushButton* toggle = row.camerasButton();
        const double closed = darkShare(row, toggle, 80);
        toggle->click();
        QVERIFY(toggle->isChecked());
        const double open = darkShare(row, toggle, 80);
        QVERIFY2(open < closed + 0.05 && open < 0.3, qPrintable(QString("closed %1, open %2").arg(closed).arg(open)));
    }

    // The settings gear shows on the open row as on the closed one: the row
    // stays white when open, and a white gear on it would look gone.
    void gearStaysVisibleOnTheOpenRow()
    {
        DeviceWidget row("{d}", nullptr, nullptr);
        row.EnableCamerasButton(true);
        row.resize(700, 80);
        row.show();
        const double closed = darkShare(row, row.settingsGear(), 128);
        QVERIFY2(closed > 0.05, qPrintable(QString("closed %1").arg(closed)));
        row.camerasButton()->click();
        QVERIFY(row.camerasButton()->isChecked());
        const double open = darkShare(row, row.settingsGear(), 128);
        QVERIFY2(open > closed * 0.8, qPrintable(QString("closed %1, open %2").arg(closed).arg(open)));
    }

    // On the live page the tree is as wide as its rows need to show names and
    // models whole, within a third of the window; a width the user gives it
    // there is kept for the next visit.
    void thinTreeFitsItsRows()
    {
        auto window = std::make_unique<MainWindow>(nullptr);
        window->resize(1440, 810);
        DeviceContainerWidget* tree = window->deviceTree();
        tree->AddDevice("{a}", "10.0.0.1", 80);
        tree->SetDeviceName("{a}", "Gate NVR");
        tree->SetDeviceType("{a}", "NVR-308");
        tree->AddVideoSource("{a}", "1");
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->slot_navbar_button_liveview();
        const int thin = qApp->property("devicecontainer_size_thin").toSize().width();
        QVERIFY(tree->sizeHint().width() > thin);
        QVERIFY(tree->sizeHint().width() <= window->width() / 3);
        DeviceWidget* row = tree->GetDeviceWidget("{a}");
        QTRY_COMPARE(window->dock()->width(), tree->sizeHint().width());
        QTRY_VERIFY(!row->nameLabel()->isElided() && !row->typeLabel()->isElided());
        QVERIFY(row->camerasButton()->width() >= row->camerasButton()->sizeHint().width());

        window->resizeDocks({window->dock()}, {400}, Qt::Horizontal);
        QTRY_COMPARE(window->dock()->width(), 400);
        window->slot_navbar_button_devices();
        QTRY_VERIFY(window->dock()->width() > 400);
        window->slot_navbar_button_liveview();
        QTRY_COMPARE(window->dock()->width(), 400);
        // Narrower, the texts are cut at their end; the toggle stays whole.
        QTRY_VERIFY(row->nameLabel()->isElided() || row->typeLabel()->isElided());
        QVERIFY(row->camerasButton()->width() >= row->camerasButton()->sizeHint().width());

        // In a smaller window the rows ask for no more than a third of it.
        window->resize(1280, 720);
        QTRY_COMPARE(window->width(), 1280);
        QVERIFY(tree->sizeHint().width() <= 1280 / 3);
        QVERIFY(tree->sizeHint().width() > thin);
    }

    void discoveredRows()
    {
        auto window = std::make_unique<MainWindow>(nullptr);
        DeviceConfigurationPage* page = window->devicesPage();
        DiscoveredDeviceContainerWidget* list = page->getDiscoveredDeviceContainerWidget();

        DiscoverdDevice first = reply("10.0.0.11", "VX-2B43-I-EU", "Cam One");
        DiscoverdDevice second = reply("10.0.0.11", "IPC-D3120-S", "Other name");
        DiscoverdDevice unknown = reply("10.0.0.12", "NO-SUCH-MODEL", "");
        page->slot_addDiscoveredDevice(first);
        page->slot_addDiscoveredDevice(second);
        page->slot_addDiscoveredDevice(second);
        page->slot_addDiscoveredDevice(unknown);
        QCOMPARE(list->GetDeviceCount(), 2);
        QCOMPARE(list->treeWidget()->topLevelItemCount(), 2);

        DiscoveredDeviceWidget* row = list->GetDiscoveredDevice("10.0.0.11");
        QCOMPARE(row->nameLabel()->text(), QString("10.0.0.11"));
        QCOMPARE(row->typeLabel()->text(), QString("VX-2B43-I-EU"));
        QCOMPARE(picture(row->picture()), sizedImage("vx-2b43-i"));
        QVERIFY(row->settingsGear()->isHidden());
        QVERIFY(row->statusLamp()->isHidden());
        QVERIFY(row->camerasButton()->isHidden());
        QCOMPARE(row->addButton()->text(), QString("Add"));
        QCOMPARE(list->treeWidget()->topLevelItem(0)->data(0, Qt::UserRole).toString(), QString("10.0.0.11"));
        DiscoveredDeviceWidget* other = list->GetDiscoveredDevice("10.0.0.12");
        QCOMPARE(picture(other->picture()), sizedImage("unknowndevice"));

        // The record carries only the copied fields.
        const DiscoverdDevice& record = row->deviceRecord();
        QCOMPARE(record.ip, QString("10.0.0.11"));
        QCOMPARE(record.port, 8000);
        QCOMPARE(record.MAC, first.MAC);
        QCOMPARE(record.model, first.model);
        QCOMPARE(record.name, first.name);
        QCOMPARE(record.serial, first.serial);
        QCOMPARE(record.version, first.version);
        QCOMPARE(record.manufacturer, QString());
        QCOMPARE(record.xaddrs, QString());
        QCOMPARE(record.channelCount, DiscoverdDevice().channelCount);

        // The drag carries the same record.
        std::unique_ptr<QMimeData> mime(row->CreateMimeData());
        QCOMPARE(mime->formats(), QStringList{DiscoverdDevice::MimeType});
        DiscoverdDevice dragged;
        QVERIFY(DiscoverdDevice::fromPayload(mime->data(DiscoverdDevice::MimeType), dragged));
        QCOMPARE(dragged.toPayload(), record.toPayload());

        // "Add" hands the record on (the dialog is cancelled here).
        QSignalSpy adds(row, &DiscoveredDeviceWidget::signal_add_discovered_device);
        row->addButton()->click();
        QCOMPARE(adds.size(), 1);
        QCOMPARE(adds[0][0].value<DiscoverdDevice>().toPayload(), record.toPayload());
        QVERIFY(list->GetDiscoveredDevice("10.0.0.11"));

        // Removal by address; an unknown address changes nothing.
        list->slot_removeDiscoveredDevice("10.0.0.99");
        QCOMPARE(list->GetDeviceCount(), 2);
        QPointer<QWidget> removedRow = row;
        list->slot_removeDiscoveredDevice("10.0.0.11");
        QVERIFY(!list->GetDiscoveredDevice("10.0.0.11"));
        QCOMPARE(list->treeWidget()->topLevelItemCount(), 1);
        QTRY_VERIFY(removedRow.isNull());
        page->slot_addDiscoveredDevice(second);
        QCOMPARE(list->GetDiscoveredDevice("10.0.0.11")->typeLabel()->text(), QString("IPC-D3120-S"));

        page->slot_refreshFindDevices();
        QCOMPARE(list->GetDeviceCount(), 2);
        page->slot_update_devices_count();
        QCOMPARE(page->devicesTabText(), QString("Your Devices (2)"));
    }
};

QTEST_MAIN(TestDeviceRows)
#include "tst_devicerows.moc"
