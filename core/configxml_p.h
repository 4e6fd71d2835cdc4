#pragma once

#include <QString>

#include <functional>

class QDomDocument;
class QDomElement;
class QDomNode;
class QFile;
class QSaveFile;
class QXmlStreamWriter;

namespace YVN {
namespace detail {

enum class XmlReadResult {
    Parsed,    // the whole file was read
    Recovered, // the file is damaged; the document holds every complete entry before the damage
    Failed     // nothing usable: not XML, or another root element
};

// One XML file of the configuration folder (YVN::GetLocalConfigPath()).
struct ConfigFile
{
    QString fileName;
    QString rootName;
    // The file holds passwords: it, and every damaged copy kept of it, is
    // readable and writable by its owner only.
    bool ownerOnly = false;
};

// Reads a configuration file: the folder is made when it is missing, the
// file read with ReadConfigurationXml, and every child node of the root, in
// document order, taken as an element and handed to readEntry. A child that
// readEntry answers false for (a comment, stray text, an empty element) is
// skipped, the entries after it are still read, and the skipped ones are
// counted in one warning. False when the file cannot be opened or nothing can
// be read from it; readEntry is then not called.
bool LoadConfigFile(const ConfigFile& config, const std::function<bool(QDomNode& entry)>& readEntry);

// Writes a configuration file whole: the folder is made when it is missing,
// a QSaveFile opened (owner-only when the file says so), the XML declaration
// and the root element written around what writeEntries writes, and the
// file committed with CommitConfigFile. "Saving configuration to " and the
// path are logged first. False when anything fails; the previous file then
// stays as it was.
bool SaveConfigFile(const ConfigFile& config, const std::function<void(QXmlStreamWriter& writer)>& writeEntries);

// Reads an open configuration file into document and checks its root element.
// When the file is not well-formed (cut off by a crash, edited by hand), the
// complete children of the root that precede the damage are kept. Whenever
// the file cannot be read whole (damaged, another root, nothing usable) a
// copy of it is put next to it as "<file>.<yyyyMMdd-hhmmss>.damaged", so that
// no entry is lost for good when the file is written again; a copy identical
// to one already kept is not made again. The copy is readable by its owner
// only when ownerOnly is set.
XmlReadResult ReadConfigurationXml(QFile& file, const QString& rootName, bool ownerOnly,
                                   QDomDocument& document);

// Ends the writing of a configuration file: the new file replaces the old one
// only when everything was written. QSaveFile alone would commit a file cut
// short by a full disk (a short write of its buffer is not held against the
// commit), so the buffer is flushed and checked first. On failure the old
// file stays, "Failed to write XML configuration to disk." and the reason are
// logged, and the result is false.
bool CommitConfigFile(QSaveFile& file, const QXmlStreamWriter& writer, const QString& path);

// Writes one text element of a configuration file. Characters that XML does
// not allow are left out (the writer would refuse the whole file), and a text
// of white space only goes into a CDATA section: the reader drops plain text
// that is only white space, but keeps a CDATA section as it is.
void WriteConfigText(QXmlStreamWriter& writer, const QString& name, const QString& text);

// The text of an element of a configuration file, without the characters
// that XML does not allow (QDomDocument reads some of them, the writer would
// refuse them); a cleaned text is logged with the element's name and line.
QString ReadConfigText(const QDomElement& element);

} // namespace detail
} // namespace YVN
