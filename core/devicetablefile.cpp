#include "core/devicetablefile.h"
#include "core/logging.h"

#include <QDir>
#include <QDomDocument>
#include <QDomElement>
#include <QFile>
#include <QSaveFile>
#include <QXmlStreamWriter>

#include "core/configxml_p.h"
#include "core/utilities.h"
#include "core/xmltext.h"

bool DeviceConfigurationLoader::LoadConfiguration(QString fileName, QVector<DeviceConfiguration>& devices)
{
    const QString folder = YVN::GetLocalConfigPath();
    const QString path = folder + "/" + fileName;
    qCDebug(lcCore) << "Loading configuration from " << path;

    if (!QDir(folder).exists())
        QDir().mkpath(folder);

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcCore) << Q_FUNC_INFO << ", ERROR: cannot open" << path << "-" << file.errorString();
        return false;
    }

    QDomDocument document;
    if (YVN::detail::ReadConfigurationXml(file, QStringLiteral("cameras"), true, document)
        == YVN::detail::XmlReadResult::Failed) {
        file.close();
        return false;
    }
    file.seek(0);
    // A login of spaces written as plain text would read as empty.
    YVN::RestoreWhiteSpaceTexts(file.readAll(), document);
    const QDomElement root = document.documentElement();

    int skipped = 0;
    for (QDomNode node = root.firstChild(); !node.isNull(); node = node.nextSibling()) {
        DeviceConfiguration device;
        QDomNode element = node.toElement();
        if (!device.fromNode(element)) {
            // A comment, stray text or an empty element: nothing to read, but
            // the devices after it still count.
            ++skipped;
            continue;
        }
        devices.append(device);
    }
    if (skipped > 0) {
        qCWarning(lcCore) << Q_FUNC_INFO << ", skipped" << skipped
                          << "entries without content in" << path;
    }

    file.close();
    return true;
}

bool DeviceConfigurationLoader::SaveConfiguration(QString fileName, QVector<DeviceConfiguration>& devices)
{
    const QString folder = YVN::GetLocalConfigPath();
    YVN::CreatePathWithSubfolders(folder);
    const QString path = folder + "/" + fileName;
    qCDebug(lcCore) << "Saving configuration to " << path;

    if (!QDir(folder).exists())
        QDir().mkpath(folder);

    // The table is written to a temporary file that replaces the old one only
    // when everything has been written.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qCCritical(lcCore) << "Failed to write XML configuration to disk.";
        qCCritical(lcCore) << Q_FUNC_INFO << ", ERROR: cannot open" << path << "-" << file.errorString();
        return false;
    }
    // The file holds the device passwords: readable by its owner only.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        qCWarning(lcCore) << Q_FUNC_INFO << ", ERROR: cannot restrict the permissions of" << path << "-"
                          << file.errorString();
        file.cancelWriting();
        return false;
    }

    QXmlStreamWriter writer(&file);
    writer.setAutoFormatting(true);
    writer.writeStartDocument();
    writer.writeStartElement("cameras");
    for (const DeviceConfiguration& device : qAsConst(devices)) {
        writer.writeStartElement("camera");
        using YVN::detail::WriteConfigText;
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
    writer.writeEndElement();

    return YVN::detail::CommitConfigFile(file, writer, path);
}
