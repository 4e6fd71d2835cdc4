#include "core/devicetablefile.h"
#include "core/logging.h"

#include <QDomNode>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QXmlStreamWriter>

#include <atomic>
#include <system_error>

#include "core/configxml_p.h"
#include "core/utilities.h"

namespace {

// The table holds the device passwords: readable by its owner only.
YVN::detail::ConfigFile deviceTableFile(const QString& fileName)
{
    return {fileName, QStringLiteral("cameras"), true};
}

// The order of the table's writes: each takes a number when it is asked for;
// one write at a time, and none replaces the file written by a later one.
struct WriteOrder
{
    std::atomic<quint64> lastAsked{0};
    QMutex writing;
    // By path: the number of the last write made (under writing).
    QHash<QString, quint64> lastWritten;
};

WriteOrder& writeOrder()
{
    static WriteOrder order;
    return order;
}

struct AskedWrite
{
    QString path; // where the file is when the write is asked for
    quint64 number = 0;
};

AskedWrite askWrite(const QString& fileName)
{
    return {YVN::GetLocalConfigPath() + "/" + fileName, ++writeOrder().lastAsked};
}

bool writeTable(const QString& fileName, const QVector<DeviceConfiguration>& devices, const AskedWrite& asked)
{
    WriteOrder& order = writeOrder();
    QMutexLocker lock(&order.writing);
    quint64& lastWritten = order.lastWritten[asked.path];
    if (lastWritten > asked.number)
        return true; // a later write has replaced what this one holds
    lastWritten = asked.number;
    return YVN::detail::SaveConfigFile(deviceTableFile(fileName), [&devices](QXmlStreamWriter& writer) {
        using YVN::detail::WriteConfigText;
        for (const DeviceConfiguration& device : devices) {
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
    return writeTable(fileName, devices, askWrite(fileName));
}

std::future<void> DeviceConfigurationLoader::SaveConfigurationInBackground(QString fileName,
                                                                          QVector<DeviceConfiguration> devices,
                                                                          std::function<void(bool written)> written)
{
    const AskedWrite asked = askWrite(fileName);
    // The thread holds its own copy of the records (shared until the caller
    // changes its own) and of the callback.
    auto write = [fileName, devices = std::move(devices), written = std::move(written), asked] {
        const bool ok = writeTable(fileName, devices, asked);
        if (written)
            written(ok);
    };
    try {
        return std::async(std::launch::async, write);
    } catch (const std::system_error& e) {
        qCWarning(lcCore) << Q_FUNC_INFO << ", no thread to write the device table, written here:" << e.what();
    }
    write();
    std::promise<void> done;
    done.set_value();
    return done.get_future();
}
