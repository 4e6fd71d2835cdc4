/*
 * Provides a test object that stands in for the main window when video cells look up device data.
 * attach() connects a cell's look-up signals with direct connections, so each lambda runs inside
 * the emit and fills the reference arguments before it returns. The lambdas answer from the
 * devices table, keyed by device token, that the test fills in first. loginCalls and sourceCalls
 * count login and source look-ups, including those for tokens not in the table. makeSource builds
 * channel entries for that table.
 */
#pragma once

// Answers the video cells' look-ups the way the main window does (direct
// connections, reference arguments filled before the emit returns), from a
// small table the test fills.

#include "core/streamingsource.h"
#include "ui/live/videodisplaywidgetcontainer.h"
#include "ui/live/videowidget.h"

#include <QHash>
#include <QObject>
#include <QStringList>

struct StandInDevice
{
    QString username;
    QString password;
    QString ip;
    // The host of the address the user configured.
    QString host;
    // Defaults to 80 when the test does not set a port.
    int port = 80;
    QString protocol;
    QList<YVN::LiveStreamingSource> sources;
};

class LookupStandIn : public QObject
{
public:
    // For token "A" and two URIs this gives name "Channel A" and profiles "A_profile0" and
    // "A_profile1", in URI order.
    static YVN::LiveStreamingSource makeSource(const QString& token, const QStringList& uris)
    {
        YVN::LiveStreamingSource source;
        source.token = token;
        source.name = "Channel " + token;
        int n = 0;
        for (const QString& uri : uris) {
            YVN::MediaProfile profile;
            profile.token = token + "_profile" + QString::number(n++);
            profile.uri = uri;
            source.AddToProfiles(profile);
        }
        return source;
    }

    void attach(VideoWidget* cell)
    {
        // A direct connection is required because the cell reads the reference arguments right
        // after emitting. A queued call would fill them too late.
        connect(
            cell, &VideoWidget::signal_get_login, this,
            [this](QString token, QString& user, QString& password, QString& ip, int& port, QString& protocol) {
                ++loginCalls;
                // An unknown token is still counted, but the output arguments are left as the cell
                // passed them.
                if (!devices.contains(token))
                    return;
                const StandInDevice& device = devices[token];
                user = device.username;
                password = device.password;
                ip = device.ip;
                port = device.port;
                protocol = device.protocol;
            },
            Qt::DirectConnection);
        connect(
            cell, &VideoWidget::signal_get_configured_host, this,
            [this](QString token, QString& host) {
                if (devices.contains(token))
                    host = devices[token].host;
            },
            Qt::DirectConnection);
        connect(
            cell, &VideoWidget::signal_get_video_source, this,
            [this](QString token, QString sourceToken, YVN::LiveStreamingSource& source) {
                // When no stored source has the requested token, the source argument stays
                // unchanged.
                ++sourceCalls;
                if (!devices.contains(token))
                    return;
                for (const YVN::LiveStreamingSource& stored : devices[token].sources) {
                    if (stored.token == sourceToken) {
                        source = stored;
                        return;
                    }
                }
            },
            Qt::DirectConnection);
    }

    void attach(VideoDisplayWidgetContainer* grid)
    {
        // Attaches only the cells the grid holds at the time of the call.
        for (VideoWidget* cell : grid->GetCells())
            attach(cell);
    }

    QHash<QString, StandInDevice> devices;
    int loginCalls = 0;
    int sourceCalls = 0;
};
