/*
 * Reads and writes the XML configuration files of the configuration folder. Loading goes from
 * LoadConfigFile to ReadConfigurationXml. That function parses the whole file, or on damage
 * rebuilds the text up to the last complete child of the root with RepairedText, and keeps a copy
 * of any damaged file through KeepDamagedCopy and AlreadyKept. Each root child then goes to the
 * caller's readEntry. Saving goes from SaveConfigFile through the caller's writeEntries to
 * CommitConfigFile on a QSaveFile, so the old file is replaced only after a complete write.
 * WriteConfigText and ReadConfigText pass single texts through CleanXmlText.
 */
#include "core/configxml_p.h"
#include "core/logging.h"
#include "core/xmltext.h"

#include <QDateTime>
#include <QDir>
#include <QDomDocument>
#include <QDomElement>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include "core/utilities.h"
#include "core/xmltext.h"

namespace YVN {
namespace detail {

namespace {

// The text up to the end of the last complete child of the root, closed with
// the root's end tag; empty when the root element never starts.
QString RepairedText(const QString& text, const QString& rootName, int& completeEntries)
{
    // The reader walks the tokens, and keepUpTo is the character offset just past the root's start
    // tag, then past each child of the root that closes. Example: for
    // "<custom_layouts><layout>A</layout><layout>B" one layout closes. The result is
    // "<custom_layouts><layout>A</layout></custom_layouts>" with completeEntries 1; at the cut the
    // reader reports an error and atEnd() stops the loop.
    QXmlStreamReader reader(text);
    int depth = 0;
    qint64 keepUpTo = -1;
    completeEntries = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            // A first element of another name means the text is not of this kind, so nothing is
            // repaired.
            if (depth == 0 && reader.name() != rootName)
                return QString();
            ++depth;
            // Until a child closes, only the root's start tag is kept, which gives an empty root.
            if (depth == 1)
                keepUpTo = reader.characterOffset();
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
            if (depth == 0)
                break; // the root is complete; whatever follows it is dropped
            // Only children of the root count as entries. Ends of deeper elements move nothing, so
            // a half-written entry is dropped whole.
            if (depth == 1) {
                keepUpTo = reader.characterOffset();
                ++completeEntries;
            }
        }
    }
    if (keepUpTo < 0)
        return QString();
    // Everything before the root, such as the XML declaration, is kept too, since the cut starts
    // at the first character.
    return text.left(int(keepUpTo)) + "</" + rootName + ">";
}

// True when a copy kept earlier holds exactly these bytes: a file that stays
// damaged over several starts is kept once.
bool AlreadyKept(const QString& path, const QByteArray& data)
{
    // Earlier copies are found in the same folder by the name pattern that KeepDamagedCopy uses.
    const QFileInfo info(path);
    const QDir folder = info.dir();
    const QStringList copies =
        folder.entryList(QStringList{info.fileName() + QStringLiteral(".*.damaged")}, QDir::Files);
    for (const QString& name : copies) {
        QFile copy(folder.filePath(name));
        // Sizes are compared first, so only a copy of equal length is read.
        if (copy.size() == data.size() && copy.open(QIODevice::ReadOnly) && copy.readAll() == data)
            return true;
    }
    return false;
}

void KeepDamagedCopy(const QString& path, const QByteArray& data, bool ownerOnly)
{
    if (data.isEmpty() || AlreadyKept(path, data))
        return; // nothing to lose, or kept already
    // The name carries the time to the second. QFile::copy does not overwrite, so a copy left
    // earlier in the same second is removed first.
    const QString copy = path + "." + QDateTime::currentDateTime().toString("yyyyMMdd-hhmmss")
                         + ".damaged";
    QFile::remove(copy);
    if (!QFile::copy(path, copy)) {
        qCWarning(lcCore) << Q_FUNC_INFO << ", ERROR: could not keep a copy of the damaged file as" << copy;
        return;
    }
    if (ownerOnly)
        QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    qCWarning(lcCore) << Q_FUNC_INFO << ", the damaged file is kept as" << copy;
}

} // namespace

XmlReadResult ReadConfigurationXml(QFile& file, const QString& rootName, bool ownerOnly,
                                   QDomDocument& document)
{
    // The whole file is read once, so the same bytes serve the depth check, the parse, the repair
    // and the comparison with kept copies.
    const QByteArray data = file.readAll();
    const QString path = file.fileName();

    QString parseError;
    int errorLine = 0;
    int errorColumn = 0;
    // Nesting no table of ours holds would take the reader's stack: it is
    // damage like any other, and the entries before it are read.
    const int deep = XmlTooDeepAt(data);
    // Too deep nesting gets the same line and column report that a parse error gives, and
    // setContent is then not tried.
    if (deep >= 0) {
        parseError = QStringLiteral("elements nested deeper than %1 levels").arg(MaxXmlDepth);
        errorLine = 1 + data.left(deep).count('\n');
        errorColumn = deep - data.lastIndexOf('\n', deep);
    }
    if (deep < 0 && document.setContent(data, false, &parseError, &errorLine, &errorColumn)) {
        const QString root = document.documentElement().tagName();
        // A well-formed file with another root is not repaired, since RepairedText would refuse it
        // for the same reason.
        if (root == rootName) {
            // A value of spaces written as plain text would otherwise read as empty.
            RestoreWhiteSpaceTexts(data, document);
            return XmlReadResult::Parsed;
        }
        qCWarning(lcCore) << Q_FUNC_INFO << ", ERROR: root element of" << path << "is" << root
                          << "instead of" << rootName;
        KeepDamagedCopy(path, data, ownerOnly);
        return XmlReadResult::Failed;
    }

    // Reached both when setContent fails and when nesting is too deep; the repair below runs in
    // both cases.
    qCWarning(lcCore) << Q_FUNC_INFO << ", ERROR: not well-formed XML in" << path << "- line" << errorLine
                      << "column" << errorColumn << ":" << parseError;

    int completeEntries = 0;
    const QString repaired = RepairedText(QString::fromUtf8(data), rootName, completeEntries);
    // A failed setContent can leave part of the document behind, so it is cleared before the
    // repaired text is parsed.
    document.clear();
    // The repaired text is checked again because nesting too deep for the reader can sit inside a
    // complete entry.
    if (repaired.isEmpty() || XmlTooDeepAt(repaired.toUtf8()) >= 0 || !document.setContent(repaired, false)) {
        qCWarning(lcCore) << Q_FUNC_INFO << ", ERROR: no" << rootName << "entries can be read from" << path;
        document.clear();
        KeepDamagedCopy(path, data, ownerOnly);
        return XmlReadResult::Failed;
    }
    // The spaces are restored from the repaired bytes, since those are what the document was built
    // from.
    RestoreWhiteSpaceTexts(repaired.toUtf8(), document);
    qCWarning(lcCore) << Q_FUNC_INFO << ", ERROR:" << completeEntries
                      << "complete entries before the damage are read from" << path;
    // The copy is kept here as well, because the entries after the damage exist only in the
    // damaged file.
    KeepDamagedCopy(path, data, ownerOnly);
    return XmlReadResult::Recovered;
}

bool LoadConfigFile(const ConfigFile& config, const std::function<bool(QDomNode& entry)>& readEntry)
{
    const QString folder = GetLocalConfigPath();
    const QString path = folder + "/" + config.fileName;

    // The folder is made before the open, so it exists even when the file is missing and false is
    // returned.
    if (!QDir(folder).exists())
        QDir().mkpath(folder);

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcCore) << Q_FUNC_INFO << ", ERROR: cannot open" << path << "-" << file.errorString();
        return false;
    }

    QDomDocument document;
    // Recovered counts as success, and the complete entries before the damage are handed on.
    if (ReadConfigurationXml(file, config.rootName, config.ownerOnly, document) == XmlReadResult::Failed)
        return false;
    const QDomElement root = document.documentElement();

    int skipped = 0;
    for (QDomNode node = root.firstChild(); !node.isNull(); node = node.nextSibling()) {
        // toElement() of a comment or text node is a null element; readEntry gets it and its
        // answer decides whether it counts as skipped.
        QDomNode element = node.toElement();
        if (!readEntry(element))
            ++skipped;
    }
    if (skipped > 0)
        qCWarning(lcCore) << Q_FUNC_INFO << ", skipped" << skipped << "entries without content in" << path;
    return true;
}

bool SaveConfigFile(const ConfigFile& config, const std::function<void(QXmlStreamWriter& writer)>& writeEntries)
{
    const QString folder = GetLocalConfigPath();
    CreatePathWithSubfolders(folder);
    const QString path = folder + "/" + config.fileName;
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
    // Permissions are set before any content is written. On failure, cancelWriting drops the new
    // file and the old one stays.
    if (config.ownerOnly && !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        qCWarning(lcCore) << Q_FUNC_INFO << ", ERROR: cannot restrict the permissions of" << path << "-"
                          << file.errorString();
        file.cancelWriting();
        return false;
    }

    // The writer writes into the QSaveFile. The file at path does not change until
    // CommitConfigFile commits.
    QXmlStreamWriter writer(&file);
    writer.setAutoFormatting(true);
    writer.writeStartDocument();
    writer.writeStartElement(config.rootName);
    writeEntries(writer);
    writer.writeEndElement();

    return CommitConfigFile(file, writer, path);
}

bool CommitConfigFile(QSaveFile& file, const QXmlStreamWriter& writer, const QString& path)
{
    // hasError() covers a write failure the writer itself saw. flush() pushes out the buffered
    // rest, so a full disk shows up here, before the commit.
    if (writer.hasError() || !file.flush()) {
        qCCritical(lcCore) << "Failed to write XML configuration to disk.";
        qCCritical(lcCore) << Q_FUNC_INFO << ", ERROR: writing" << path << "failed -" << file.errorString();
        file.cancelWriting();
        return false;
    }
    // A failed commit leaves the old file in place, so no cancelWriting is needed here.
    if (!file.commit()) {
        qCCritical(lcCore) << "Failed to write XML configuration to disk.";
        qCCritical(lcCore) << Q_FUNC_INFO << ", ERROR: saving" << path << "failed -" << file.errorString();
        return false;
    }
    return true;
}

void WriteConfigText(QXmlStreamWriter& writer, const QString& name, const QString& text)
{
    const QString clean = CleanXmlText(text);
    // Example: "" and "a b" go out as plain text, while "  " goes out as <name><![CDATA[
    // ]]></name>. An empty CDATA is never written.
    if (clean.isEmpty() || !clean.trimmed().isEmpty()) {
        writer.writeTextElement(name, clean);
        return;
    }
    writer.writeStartElement(name);
    writer.writeCDATA(clean);
    writer.writeEndElement();
}

QString ReadConfigText(const QDomElement& element)
{
    int removed = 0;
    // text() joins all text and CDATA below the element, and removed counts the characters
    // CleanXmlText dropped.
    const QString text = CleanXmlText(element.text(), &removed);
    if (removed > 0) {
        qCWarning(lcCore) << "ERROR: configuration file:" << removed << "characters that XML does not allow left out of"
                          << element.tagName() << "- line" << element.lineNumber();
    }
    return text;
}

} // namespace detail
} // namespace YVN
