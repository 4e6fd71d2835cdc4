/*
 * Implements the device record. It covers the connection edit, which reports whether a connection
 * field changed, and the channel records, whose memory sits in a shared store. It also covers
 * QDataStream output and input in one fixed field order, lookups of live sources and their media
 * profiles, and reading from a "camera" element of the device table. AddVideoChannel creates the
 * store on first use, and KeepEntry relies on it existing. The stream operators only forward to
 * the two member functions.
 */
#include "core/deviceconfiguration.h"
#include "core/logging.h"

#include <QDomElement>
#include <QDomNode>

#include "core/configxml_p.h"
#include "core/liststream_p.h"

namespace YVN {

// The time is taken when the record is constructed.
DeviceCommStatus::DeviceCommStatus()
    : timestamp(QDateTime::currentDateTime())
{
}

} // namespace YVN

DeviceConfiguration::DeviceConfiguration() = default;

void DeviceConfiguration::Edit(QString ddnsUrlArg, QString ipArg, int portArg, QString descriptionArg,
                               QString uiTypeArg, QString usernameArg, QString passwordArg,
                               QString protocolArg, bool& changedArg)
{
    changedArg = false;
    // Address, DDNS name and protocol compare case-insensitively, so a change of letter case alone
    // neither sets changedArg nor is stored. Example: with stored ip "Cam.local", the argument
    // "cam.local" leaves ip as "Cam.local".
    if (ipArg.compare(ip, Qt::CaseInsensitive) != 0) {
        ip = ipArg;
        changedArg = true;
    }
    if (portArg != managementport) {
        managementport = portArg;
        changedArg = true;
    }
    if (ddnsUrlArg.compare(ddns_url, Qt::CaseInsensitive) != 0) {
        ddns_url = ddnsUrlArg;
        changedArg = true;
    }
    // Description and UI type are always taken and never count as a change.
    description = descriptionArg;
    device_ui_type = uiTypeArg;
    if (protocolArg.compare(protocol, Qt::CaseInsensitive) != 0) {
        protocol = protocolArg;
        changedArg = true;
    }
    // Credentials are compared exactly: a login that differs only in letter
    // case is a different login.
    if (usernameArg != username) {
        username = usernameArg;
        changedArg = true;
    }
    if (passwordArg != password) {
        password = passwordArg;
        changedArg = true;
    }
}

YVN::BaseVideoSource* DeviceConfiguration::GetVideoChannel(int channelArg)
{
    // Null entries are passed over. With two channels of one number, the first one wins.
    for (YVN::BaseVideoSource* source : videoChannels) {
        if (source != nullptr && source->channel == channelArg)
            return source;
    }
    return nullptr;
}

void DeviceConfiguration::AddVideoChannel(YVN::BaseVideoSource* sourceArg)
{
    if (sourceArg == nullptr)
        return;
    // The store is made on first use and shared by copies of this record, so the records it holds
    // stay alive while any copy does.
    if (!channelStore)
        channelStore = std::make_shared<ChannelStore>();
    YVN::BaseVideoSource* stored = GetVideoChannel(sourceArg->channel);
    if (stored == nullptr) {
        // A whole copy, with copies of the entries: nothing of the caller's is kept.
        auto channel = std::make_unique<YVN::BaseVideoSource>(*sourceArg);
        // The copied list still points at the caller's entries, so it is emptied and each entry is
        // copied into the store, with nulls left out.
        channel->dataEntries.clear();
        for (const YVN::ChannelDataEntry* entry : sourceArg->dataEntries) {
            if (entry != nullptr)
                channel->dataEntries.append(KeepEntry(*entry));
        }
        // videoChannels gets the raw pointer while the store owns the channel, and both lists grow
        // together.
        videoChannels.append(channel.get());
        channelStore->channels.push_back(std::move(channel));
        return;
    }
    // Update the stored record in place; its first two lists stay and the
    // data entries accumulate.
    const QList<QString> streamTokens = stored->streamTokens;
    const QList<QString> recordTypes = stored->recordTypes;
    QList<YVN::ChannelDataEntry*> entries = stored->dataEntries;
    *stored = *sourceArg;
    stored->streamTokens = streamTokens;
    stored->recordTypes = recordTypes;
    // Example: if the stored channel has 2 entries and the argument has 3, one of them null, the
    // result holds 4, with the stored two first.
    for (const YVN::ChannelDataEntry* entry : sourceArg->dataEntries) {
        if (entry != nullptr)
            entries.append(KeepEntry(*entry));
    }
    stored->dataEntries = entries;
}

YVN::ChannelDataEntry* DeviceConfiguration::KeepEntry(const YVN::ChannelDataEntry& entry)
{
    // This needs channelStore to exist, and AddVideoChannel makes it before any call. The pointer
    // stays valid while the store lives, since moving unique_ptrs in the vector does not move the
    // entries.
    channelStore->entries.push_back(std::make_unique<YVN::ChannelDataEntry>(entry));
    return channelStore->entries.back().get();
}

QDataStream& DeviceConfiguration::insertToDataStream(QDataStream& stream) const
{
    // Port and state go out as qint32, so their width does not depend on the platform. This order
    // is the format; deviceId, version, manufacturer, deviceTime and the channel records are not
    // written.
    stream << token << description << ip << qint32(managementport) << username << password
           << protocol << device_service << device_ui_type << qint32(managementport)
           << device_ui_type << macAddress << deviceName << ddns_url << serialnumber << model
           << qint32(connectionState) << lastError << lastConnectTS << liveSources;
    return stream;
}

QDataStream& DeviceConfiguration::extractFromDataStream(QDataStream& stream)
{
    qint32 port = 0;
    qint32 state = 0;
    // Fields are read in exactly the written order, and a field written twice is read twice into
    // the same place. Fields that are not written keep their current values.
    stream >> token >> description >> ip >> port >> username >> password >> protocol
           >> device_service >> device_ui_type >> port >> device_ui_type >> macAddress
           >> deviceName >> ddns_url >> serialnumber >> model >> state >> lastError
           >> lastConnectTS;
    managementport = port;
    connectionState = static_cast<YVN::DeviceConnectionState>(state);
    YVN::detail::ReadList(stream, liveSources);
    return stream;
}

void DeviceConfiguration::GetLiveVideoSources(QList<YVN::LiveStreamingSource>& sourcesArg)
{
    // The caller gets a copy, and changes to it do not reach the record.
    sourcesArg = liveSources;
}

void DeviceConfiguration::setDeviceInfo(QString macArg, QString nameArg, QString serialArg,
                                        QString deviceIdArg, QString modelArg, QString firmwareArg,
                                        QString manufacturerArg)
{
    macAddress = macArg;
    deviceName = nameArg;
    serialnumber = serialArg;
    deviceId = deviceIdArg;
    model = modelArg;
    version = firmwareArg;
    manufacturer = manufacturerArg;
}

void DeviceConfiguration::AddLiveStreamingSource(YVN::LiveStreamingSource* sourceArg)
{
    if (sourceArg != nullptr)
        liveSources.append(*sourceArg);
}

YVN::LiveStreamingSource* DeviceConfiguration::GetLiveStreamingSource(QString sourceTokenArg)
{
    for (YVN::LiveStreamingSource& source : liveSources) { // non-const access detaches first
        // The result points into liveSources itself, so changes made through it alter the record.
        if (source.token == sourceTokenArg)
            return &source;
    }
    return nullptr;
}

YVN::MediaProfile* DeviceConfiguration::GetLiveSource_MediaProfile(QString sourceTokenArg,
                                                                   QString profileTokenArg)
{
    YVN::LiveStreamingSource* source = GetLiveStreamingSource(sourceTokenArg);
    // An unknown source token gives null without asking for any profile.
    if (source == nullptr)
        return nullptr;
    return source->GetMediaProfile(profileTokenArg);
}

void DeviceConfiguration::setDeviceTime(QDateTime timeArg)
{
    deviceTime = timeArg;
}

bool DeviceConfiguration::fromNode(QDomNode& camera)
{
    // A camera element with no child, or a node that is not an element, is refused. With any child
    // it is accepted even if no tag is recognised, and unread fields keep their values.
    if (camera.firstChild().isNull())
        return false;

    struct TextField
    {
        const char* tag;
        QString DeviceConfiguration::*field;
    };
    // Each tag names the member it fills. Both "protocol" and "communicationProtocol" fill
    // protocol, so the one later in the file wins.
    static const TextField textFields[] = {
        {"description", &DeviceConfiguration::description},
        {"token", &DeviceConfiguration::token},
        {"ddns_url", &DeviceConfiguration::ddns_url},
        {"ip", &DeviceConfiguration::ip},
        {"username", &DeviceConfiguration::username},
        {"password", &DeviceConfiguration::password},
        {"device_ui_type", &DeviceConfiguration::device_ui_type},
        {"macAddress", &DeviceConfiguration::macAddress},
        {"deviceName", &DeviceConfiguration::deviceName},
        {"protocol", &DeviceConfiguration::protocol},
        {"communicationProtocol", &DeviceConfiguration::protocol},
        {"serialnumber", &DeviceConfiguration::serialnumber},
        {"model", &DeviceConfiguration::model},
    };

    for (QDomNode node = camera.firstChild(); !node.isNull(); node = node.nextSibling()) {
        const QDomElement element = node.toElement();
        if (element.isNull())
            continue;
        const QString tag = element.tagName();
        if (tag == QLatin1String("managementport")) {
            const QString text = element.text();
            bool ok = false;
            // toInt gives 0 when the text is not a number, so a bad port becomes 0. Example:
            // "8o8o" sets managementport to 0 and logs the first 32 characters of the text.
            managementport = text.toInt(&ok, 10);
            if (!ok) {
                qCWarning(lcCore) << Q_FUNC_INFO << ", ERROR: managementport is not a number:" << text.left(32)
                                  << "- line" << element.lineNumber();
            }
            continue;
        }
        // The search goes through the thirteen entries in turn; the first match fills its member
        // and ends the search.
        for (const TextField& text : textFields) {
            if (tag == QLatin1String(text.tag)) {
                // Characters that the file's writer could not write again are left out.
                this->*text.field = YVN::detail::ReadConfigText(element);
                break;
            }
        }
        // "mediaprofiles", "device_service" and unknown names are not read.
    }
    return true;
}

// Forwards to the member function, so the field order is kept in one place.
QDataStream& operator<<(QDataStream& stream, const DeviceConfiguration& device)
{
    return device.insertToDataStream(stream);
}

// Forwards to extractFromDataStream, the counterpart of operator<<.
QDataStream& operator>>(QDataStream& stream, DeviceConfiguration& device)
{
    return device.extractFromDataStream(stream);
}
