#pragma once

#include "core/records.h"
#include "core/streamingsource.h"
#include "ui/playback/spankey.h"

#include <QIcon>
#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

class DrawWidget;
class QHBoxLayout;
class QLabel;
class QTreeWidgetItem;
class QVBoxLayout;

// One device row of the recording list: a video source of a device on the
// picked day, with the source's picture, name and model, and one span row
// per recorded span under its tree item.
//
// Ownership: the row owns every span it was given (AddEvents takes the
// pointers over) and frees them when it goes, that is when the list is
// emptied for a new day. GetEventCollection() is a view of the spans of the
// whole day, in arrival order and without duplicates (same type, start and
// end); it stays valid while the row exists and only grows.
//
// The row's tree item (not owned) belongs to the list's tree; span rows are
// its children and show the row's spans (they read them while they are in
// the tree, and leave it with the row).
class PlaybackEventWidget : public QWidget
{
    Q_OBJECT

public:
    PlaybackEventWidget(QString deviceTokenArg, QString sourceTokenArg, QTreeWidgetItem* itemArg,
                        QWidget* parent = nullptr);
    // A row without tokens, item, picture or labels.
    explicit PlaybackEventWidget(QWidget* parent, Qt::WindowFlags f = Qt::WindowFlags());
    ~PlaybackEventWidget() override;

    // The device's login and address, as the main window's record holds them.
    void SetDeviceInfo(QString usernameArg, QString passwordArg, QString& ipArg, int& portArg, QString& protocolArg);
    void SetName(QString name);
    void SetType(QString type);
    QString GetName() const;
    QString GetType() const;
    void SetImage(QString prefix, QString name);
    QIcon GetIcon() const;

    // Takes over the spans of one search result: new ones join the day's
    // collection and get a span row each; null pointers and duplicates are
    // freed at once.
    void AddEvents(QList<YVN::EventTimeSpan*> list);
    const QList<YVN::EventTimeSpan*>& GetEventCollection() const { return eventCollection; }

    // A search of this source failed: the row says so until the list is
    // emptied (the spans it already has stay).
    void SetSearchError(QString errorText);
    QString GetSearchError() const { return searchError; }

    QString GetDeviceToken() const { return deviceToken; }
    QString GetVideoSourceToken() const { return videoSourceToken; }
    QString GetIp() const { return ip; }
    int GetPort() const { return port; }
    // The row has no cameras list to open.
    bool isExpanded() const { return false; }
    void SetIgnoreMouseClicks(bool ignore) { ignoreMouseClicks = ignore; }

    // The text a span row shows: the span's own text, or its start and end
    // when it has none (ISAPI spans carry no text).
    static QString DisplayText(const YVN::EventTimeSpan& span);

    QSize sizeHint() const override;

signals:
    void signal_button_settings(QString deviceTokenArg);
    // Declared for a row that looks its source up itself; the list does.
    void signal_getVideoSourceInfo(QString deviceTokenArg, QString videoSourceTokenArg,
                                   YVN::LiveStreamingSource& sourceInfoArg);

public slots:
    void slot_button_clicked_settings();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool ignoreMouseClicks = false;
    QTreeWidgetItem* treeItem = nullptr;
    std::vector<std::unique_ptr<YVN::EventTimeSpan>> ownedSpans;
    QList<YVN::EventTimeSpan*> eventCollection;
    QSet<SpanKey> eventKeys;
    QString protocol;
    QString username;
    QString password;
    QString ip;
    int port = 0;
    QString searchError;
    QHBoxLayout* horizontalLayout = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QLabel* nameLabel = nullptr;
    QLabel* typeLabel = nullptr;
    QLabel* statusLabel = nullptr;
    QString deviceToken;
    QString videoSourceToken;
    DrawWidget* deviceImage = nullptr;
    QIcon eventIcon;
};
