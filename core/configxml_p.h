#pragma once

#include <QString>

class QDomDocument;
class QDomElement;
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
