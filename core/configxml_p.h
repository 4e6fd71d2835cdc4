#pragma once

#include <QString>

class QDomDocument;
class QFile;

namespace YVN {
namespace detail {

enum class XmlReadResult {
    Parsed,    // the whole file was read
    Recovered, // the file is damaged; the document holds every complete entry before the damage
    Failed     // nothing usable: not XML, or another root element
};

// Reads an open configuration file into document and checks its root element.
// When the file is not well-formed (cut off by a crash, edited by hand), the
// complete children of the root that precede the damage are kept, and a copy
// of the damaged file is put next to it, so that no entry is lost for good
// when the file is written again. The copy is readable by its owner only when
// ownerOnly is set.
XmlReadResult ReadConfigurationXml(QFile& file, const QString& rootName, bool ownerOnly,
                                   QDomDocument& document);

} // namespace detail
} // namespace YVN
