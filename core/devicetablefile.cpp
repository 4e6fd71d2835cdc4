#include "core/devicetablefile.h"
#include "core/logging.h"

#include <QDomNode>
#include <QXmlStreamWriter>

#include "core/configxml_p.h"
#include "core/utilities.h"

namespace {

// The table holds the device passwords: readable by its owner only.
YVN::detail::ConfigFile deviceTableFile(const QString& fileName)
{
    return {fileName, QStringLiteral("cameras"), true};
}

} // namespace

bool DeviceConfigurationLoader::LoadConfiguration(QString fileName, QVector<DeviceConfiguration>& devices)
{
    qCDebug(lcCore) << "Loading configuration from " << YVN::GetLocalConfigPath() + "/" + fileName;
    // An entry without content (a comment, stray text, an empty element) is
    // skipped; the devices after it still count.
    return YVN::detail::LoadConfigFile(deviceTableFile(fileName), [&devices](QDomNode& entry) {
        DeviceConfiguration device;
        if (!device.fromNode(entry))
            return false;
        devices.append(device);
        return true;
    });
}

bool DeviceConfigurationLoader::SaveConfiguration(QString fileName, QVector<DeviceConfiguration>& devices)
{
    return YVN::detail::SaveConfigFile(deviceTableFile(fileName), [&devices](QXmlStreamWriter& writer) {
        using YVN::detail::WriteConfigText;
        for (const DeviceConfiguration& device : qAsConst(devices)) {
            writer.writeStartElement("camera");
            WriteConfigText(writer, "description", device.description);
            WriteConfigText(writer, "token", device.token);
            WriteConfigText(writer, "device_service", device.device_service);
            writer.writeTextElement("managementport", QString::number(device.managementport, 10));
            WriteConfigText(writer, "ddns_url", device.ddns_url);
            WriteConfigText(writer, "ip", device.ip);
            WriteConfigText(writer, "username", device.username);
            WriteConfigText(writer, "password", device.password);
            WriteConfigText(writer, "device_ui_type", device.device_ui_type);
            WriteConfigText(writer, "macAddress", device.macAddress);
            WriteConfigText(writer, "deviceName", device.deviceName);
            WriteConfigText(writer, "protocol", device.protocol);
            WriteConfigText(writer, "serialnumber", device.serialnumber);
            WriteConfigText(writer, "model", device.model);
            writer.writeEndElement();
        }
    });
}
