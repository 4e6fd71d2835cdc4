#include "core/customlayoutsfile.h"
#include "core/logging.h"

#include <QDir>
#include <QDomDocument>
#include <QDomElement>
#include <QFile>
#include <QSaveFile>
#include <QXmlStreamWriter>

#include "core/configxml_p.h"
#include "core/utilities.h"

namespace YVN {

namespace {

int ReadNumber(const QDomElement& element)
{
    bool ok = false;
    const int value = element.text().toInt(&ok, 10);
    if (!ok && !element.isNull()) {
        qCWarning(lcCore) << "ERROR: custom layouts:" << element.tagName() << "is not a number:"
                          << element.text() << "- line" << element.lineNumber();
    }
    return ok ? value : 0;
}

LayoutCell ReadCell(const QDomElement& element)
{
    LayoutCell cell;
    if (element.tagName() != QLatin1String("layout_cell"))
        return cell;
    const QDomElement deviceId = element.firstChildElement("deviceId");
    if (!deviceId.isNull())
        cell.deviceId = detail::ReadConfigText(deviceId);
    const QDomElement videoSourceId = element.firstChildElement("videoSourceId");
    if (!videoSourceId.isNull())
        cell.videoSourceId = detail::ReadConfigText(videoSourceId);
    const QDomElement mediaProfileIndex = element.firstChildElement("mediaProfileIndex");
    if (!mediaProfileIndex.isNull())
        cell.mediaProfileIndex = ReadNumber(mediaProfileIndex);
    const QDomElement gridIndex = element.firstChildElement("gridIndex");
    if (!gridIndex.isNull())
        cell.gridIndex = ReadNumber(gridIndex);
    return cell;
}

} // namespace

bool LoadCustomLayouts(QString fileName, QVector<CustomLayout>& layouts)
{
    const QString folder = GetLocalConfigPath();
    const QString path = folder + "/" + fileName;

    if (!QDir(folder).exists())
        QDir().mkpath(folder);

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcCore) << Q_FUNC_INFO << ", ERROR: cannot open" << path << "-" << file.errorString();
        return false;
    }

    QDomDocument document;
    if (YVN::detail::ReadConfigurationXml(file, QStringLiteral("custom_layouts"), false, document)
        == YVN::detail::XmlReadResult::Failed) {
        file.close();
        return false;
    }
    const QDomElement root = document.documentElement();

    int skipped = 0;
    for (QDomNode node = root.firstChild(); !node.isNull(); node = node.nextSibling()) {
        CustomLayout layout;
        QDomNode element = node.toElement();
        if (!LoadCustomLayout_fromNode(&element, layout)) {
            // A comment, stray text or an empty element: the layouts after it
            // are still read.
            ++skipped;
            continue;
        }
        layouts.append(layout);
    }
    if (skipped > 0)
        qCWarning(lcCore) << Q_FUNC_INFO << ", skipped" << skipped << "entries without content in" << path;

    file.close();
    return true;
}

bool LoadCustomLayout_fromNode(QDomNode* node, CustomLayout& layout)
{
    if (node == nullptr) {
        qCWarning(lcCore) << "ERROR: Failed to load, node element is null.";
        return false;
    }
    if (node->firstChild().isNull())
        return false;

    for (QDomNode child = node->firstChild(); !child.isNull(); child = child.nextSibling()) {
        const QDomElement element = child.toElement();
        if (element.isNull())
            continue;
        const QString tag = element.tagName();
        if (tag == QLatin1String("description")) {
            layout.description = detail::ReadConfigText(element);
        } else if (tag == QLatin1String("layoutId")) {
            layout.layoutId = ReadNumber(element);
        } else if (tag == QLatin1String("layout_cells")) {
            // Only elements make cells: comments and stray text add nothing.
            for (QDomNode cellNode = element.firstChild(); !cellNode.isNull();
                 cellNode = cellNode.nextSibling()) {
                if (cellNode.isElement())
                    layout.cells.append(ReadCell(cellNode.toElement()));
            }
        }
    }
    return true;
}

bool SaveCustomLayouts(QString fileName, QVector<CustomLayout>& layouts)
{
    const QString folder = GetLocalConfigPath();
    CreatePathWithSubfolders(folder);
    const QString path = folder + "/" + fileName;
    qCDebug(lcCore) << "Saving configuration to " << path;

    if (!QDir(folder).exists())
        QDir().mkpath(folder);

    // Written to a temporary file that replaces the old one only when
    // everything has been written.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qCCritical(lcCore) << "Failed to write XML configuration to disk.";
        qCCritical(lcCore) << Q_FUNC_INFO << ", ERROR: cannot open" << path << "-" << file.errorString();
        return false;
    }

    QXmlStreamWriter writer(&file);
    writer.setAutoFormatting(true);
    writer.writeStartDocument();
    writer.writeStartElement("custom_layouts");
    for (const CustomLayout& layout : qAsConst(layouts)) {
        writer.writeStartElement("layout");
        YVN::detail::WriteConfigText(writer, "description", layout.description);
        writer.writeTextElement("layoutId", QString::number(layout.layoutId, 10));
        writer.writeStartElement("layout_cells");
        for (const LayoutCell& cell : layout.cells) {
            writer.writeStartElement("layout_cell");
            YVN::detail::WriteConfigText(writer, "deviceId", cell.deviceId);
            YVN::detail::WriteConfigText(writer, "videoSourceId", cell.videoSourceId);
            writer.writeTextElement("mediaProfileIndex", QString::number(cell.mediaProfileIndex, 10));
            writer.writeTextElement("gridIndex", QString::number(cell.gridIndex, 10));
            writer.writeEndElement();
        }
        writer.writeEndElement();
        writer.writeEndElement();
    }
    writer.writeEndElement();

    return YVN::detail::CommitConfigFile(file, writer, path);
}

} // namespace YVN
