#pragma once

#include <QDateTime>
#include <QSize>
#include <QString>
#include <QWidget>

#include "ui/common/elidinglabel.h"

class DrawWidget;
class QHBoxLayout;
class QMimeData;
class QPushButton;
class QTreeWidgetItem;
class QVBoxLayout;

// The row of one configured device in the device tree: picture, name, type,
// the "Cameras" toggle, the status lamp and the settings gear. A press on the
// row drags the device ("yvn:onvif_device").
class DeviceWidget : public QWidget
{
    Q_OBJECT

public:
    static constexpr const char* MimeType = "yvn:onvif_device";

    DeviceWidget(QString token, QTreeWidgetItem* item, QWidget* parent);
    explicit DeviceWidget(QWidget* parent = nullptr, Qt::WindowFlags f = Qt::WindowFlags());

    void SetConnectionState(int state, QDateTime time, QString message);
    void SetName(QString name);
    void SetType(QString type);
    void SetImage(QString prefix, QString name);
    void SetIp(QString ipArg) { ip = ipArg; }
    void SetPort(int portArg) { port = portArg; }
    QString GetDeviceToken() const { return deviceToken; }
    QString GetIp() const { return ip; }
    int GetPort() const { return port; }
    void EnableCamerasButton(bool enable);
    bool isExpanded() const;

    QSize sizeHint() const override;

    // The "devicewidget_size" property; invalid when it is missing.
    static QSize PublishedRowSize();

    // The drag payload of the row; the caller owns it.
    virtual QMimeData* CreateMimeData() const;

    // Parts of the row, for the tree and for tests.
    QTreeWidgetItem* treeItem() const { return item; }
    ElidingLabel* nameLabel() const { return labelName; }
    ElidingLabel* typeLabel() const { return labelType; }
    QPushButton* camerasButton() const { return buttonCameras; }
    DrawWidget* statusLamp() const { return lamp; }
    DrawWidget* settingsGear() const { return gear; }
    DrawWidget* picture() const { return deviceImage; }
    // Names of the lamp and gear images shown now.
    QString statusImageName() const { return lampImage; }
    QString gearImageName() const { return gearImage; }

signals:
    void signal_button_settings(QString deviceTokenArg);

public slots:
    void slot_button_clicked_cameras();
    void slot_button_clicked_settings();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    void StartDrag(QMimeData* mimeData);
    void SetGearImage(const QString& name);
    void SetLampImage(const QString& name);
    static QString BorderStyleSheet();
    // A name or type label: plain text, centred, wrapped at word boundaries
    // over two lines at most and cut with "…" at its end where it does not fit.
    static ElidingLabel* MakeLabel(const QString& objectName);
    // The type label's colour, and the settings gear's look.
    static QString TypeLabelStyle();
    static QString GearStyle();

    QString ip;
    int port = 0;
    QTreeWidgetItem* item = nullptr;
    QHBoxLayout* rowLayout = nullptr;
    QVBoxLayout* outerLayout = nullptr;
    QPushButton* buttonCameras = nullptr;
    DrawWidget* gear = nullptr;
    DrawWidget* lamp = nullptr;
    ElidingLabel* labelName = nullptr;
    ElidingLabel* labelType = nullptr;
    QString deviceToken;
    DrawWidget* deviceImage = nullptr;
    QString lampImage;
    QString gearImage;
};
