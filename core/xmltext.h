#pragma once

#include <QByteArray>
#include <QString>

class QDomDocument;

namespace YVN {

// XML 1.0 allows in text only tab, line feed, carriage return, U+0020 to
// U+D7FF, U+E000 to U+FFFD and the characters beyond U+FFFF (as whole
// surrogate pairs). QDomDocument reads more than that (control characters,
// NUL, references such as "&#1;" or "&#xFFFE;", lone surrogates), while
// QXmlStreamWriter refuses to write it, so text that comes from a file or a
// device goes through CleanXmlText before it is kept.

// True when every character of the text may stand in an XML document.
bool IsXmlText(const QString& text);

// The text without the characters XML does not allow; removed (when given)
// receives how many were dropped. A text that needs no cleaning comes back
// as it is (a null text stays null).
QString CleanXmlText(const QString& text, int* removed = nullptr);

// The document parser drops element text that is only white space, so a
// password or user name of spaces written as plain text (as earlier versions
// of the device table wrote it, or typed into a file by hand) would read as
// empty and be lost at the next save. Puts such texts back, from the bytes
// the document was read from, into the fields (children of the root's
// children) that came out empty. Entries and fields are matched by their
// places among the elements, which the document and the bytes share (up to
// the damage of a damaged file).
void RestoreWhiteSpaceTexts(const QByteArray& data, QDomDocument& document);

// Deeper than this, a document is no device's and no file's. The text of an
// element is all the text below it, so reading the text of every element of
// a deep nesting costs the square of its depth, and QDomDocument itself reads
// such nesting in quadratic time: a hostile answer of a few megabytes would
// hold the thread for hours. Every DOM reading of a device's answer is
// preceded by this check.
constexpr int MaxXmlDepth = 256;

// Where the element that goes deeper than maxDepth starts, or -1. Read by
// the markup alone, in one pass: comments, CDATA sections, processing
// instructions and a document type are stepped over, quoted values inside
// tags too. Exact for well-formed text; for anything else it is only a
// bound, and the XML reader decides. Text in UTF-16 or UTF-32 is decoded
// first, and the position is then one in its UTF-8 form.
int XmlTooDeepAt(const QByteArray& bytes, int maxDepth = MaxXmlDepth);

} // namespace YVN
