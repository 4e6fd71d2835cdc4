/*
 * Loads and saves the custom layouts file through the shared configuration file helpers. On load,
 * each child of the root goes to LoadCustomLayout_fromNode, which reads a layout's description,
 * number and cells. ReadCell and ReadNumber read each cell. On save, the same element names are
 * written in the same nesting, so a saved file reads back through the same path.
 */
#include "core/customlayoutsfile.h"
#include "core/logging.h"

#include <QDomElement>
#include <QXmlStreamWriter>

#include "core/configxml_p.h"

namespace YVN {

namespace {

// Example: "12" gives 12, while "12a" or "" gives 0 with a warning. A null element gives 0 without
// a warning, since its empty text does not parse.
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
    // An element of another name still yields a cell, with every field at its default.
    if (element.tagName() != QLatin1String("layout_cell"))
        return cell;
    // Each missing field keeps its default, and only the first child of each name is read.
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

detail::ConfigFile customLayoutsFile(const QString& fileName)
{
    // ownerOnly is false, so the file and its damaged copies keep the default permissions.
    return {fileName, QStringLiteral("custom_layouts"), false};
}

} // namespace

bool LoadCustomLayouts(QString fileName, QVector<CustomLayout>& layouts)
{
    // An entry without content (a comment, stray text, an empty element) is
    // skipped; the layouts after it are still read.
    return detail::LoadConfigFile(customLayoutsFile(fileName), [&layouts](QDomNode& entry) {
        // Each entry gets a fresh layout, so fields of a previous entry never carry over.
        CustomLayout layout;
        if (!LoadCustomLayout_fromNode(&entry, layout))
            return false;
        layouts.append(layout);
        return true;
    });
}

bool LoadCustomLayout_fromNode(QDomNode* node, CustomLayout& layout)
{
    if (node == nullptr) {
        qCWarning(lcCore) << "ERROR: Failed to load, node element is null.";
        return false;
    }
    // A layout element with no child, or a comment or text node, is refused. An element with any
    // child is accepted even when none of its tags is known.
    if (node->firstChild().isNull())
        return false;

    for (QDomNode child = node->firstChild(); !child.isNull(); child = child.nextSibling()) {
        const QDomElement element = child.toElement();
        if (element.isNull())
            continue;
        const QString tag = element.tagName();
        // A repeated description or layoutId overwrites the earlier one, while repeated
        // layout_cells lists add their cells one after another.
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
    return detail::SaveConfigFile(customLayoutsFile(fileName), [&layouts](QXmlStreamWriter& writer) {
        for (const CustomLayout& layout : qAsConst(layouts)) {
            writer.writeStartElement("layout");
            detail::WriteConfigText(writer, "description", layout.description);
            // Numbers are written in base 10, the base that ReadNumber parses.
            writer.writeTextElement("layoutId", QString::number(layout.layoutId, 10));
            writer.writeStartElement("layout_cells");
            for (const LayoutCell& cell : layout.cells) {
                writer.writeStartElement("layout_cell");
                detail::WriteConfigText(writer, "deviceId", cell.deviceId);
                detail::WriteConfigText(writer, "videoSourceId", cell.videoSourceId);
                writer.writeTextElement("mediaProfileIndex", QString::number(cell.mediaProfileIndex, 10));
                writer.writeTextElement("gridIndex", QString::number(cell.gridIndex, 10));
                // Elements close in this order: the cell, then layout_cells after the loop, then
                // the layout.
                writer.writeEndElement();
            }
            writer.writeEndElement();
            writer.writeEndElement();
        }
    });
}

} // namespace YVN
