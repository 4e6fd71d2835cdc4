#pragma once

#include <QByteArray>
#include <QLatin1String>
#include <QString>
#include <QVector>

class QDomNode;

// An XML answer read into a compact, read-only tree of its elements and
// their text, the way QDomDocument reads it without namespace processing:
// element names as written (a prefix is part of the name), text that is
// only white space left out, and the text of an element being all the text
// below it (QDomElement::text).
//
// Most device answers are plain: an XML declaration, elements, attributes
// and text. Those are read by a scanner of exactly that subset, which makes
// no DOM nodes and copies no text until it is asked for. Everything else
// (comments, CDATA, references, a document type, processing instructions,
// unusual white space, a document that is not well-formed) goes to
// QDomDocument, which reads it and decides what is not well-formed; its
// nodes are then copied into the same tree. Either road gives the same tree
// for the same answer.
//
// A document and its elements belong to one thread at a time; an Element
// is valid while its document lives and is not read again.
class IsapiDocument
{
public:
    class Element
    {
    public:
        Element() = default;

        bool isNull() const { return !document; }
        QString tagName() const;
        bool hasTagName(QLatin1String name) const;
        // Whether the element has any child node: an element, text that is
        // not only white space, a CDATA section, a comment, a processing
        // instruction or a reference.
        bool hasChildNodes() const;
        // The text of every text and CDATA node below the element, in
        // document order (QDomElement::text).
        QString text() const;

        // The first child element (of that name), or a null element.
        Element firstChildElement() const;
        Element firstChildElement(QLatin1String name) const;
        // The next sibling element (of that name), or a null element.
        Element nextSiblingElement() const;
        Element nextSiblingElement(QLatin1String name) const;
        // Every element of that name below this one, at any depth, in
        // document order (QDomElement::elementsByTagName).
        QVector<Element> elementsByTagName(QLatin1String name) const;

    private:
        friend class IsapiDocument;
        Element(const IsapiDocument* documentArg, int indexArg)
            : document(documentArg)
            , index(indexArg)
        {
        }

        const IsapiDocument* document = nullptr;
        int index = -1;
    };

    // Reads the bytes as QDomDocument::setContent reads a device holding
    // them, without namespace processing. False when they are not
    // well-formed XML, with QDomDocument's message, line and column, and
    // when elements are nested more than 256 deep (no device answers so;
    // reading such nesting costs the square of its depth).
    // utf8Text: the same bytes decoded as UTF-8, when the caller holds them
    // already (IsUtf8); it spares decoding them again.
    bool Read(const QByteArray& bytes, const QString& utf8Text = QString(), QString* message = nullptr,
              int* line = nullptr, int* column = nullptr);
    // The same, read through QDomDocument whatever the answer holds.
    bool ReadThroughDom(const QByteArray& bytes, QString* message = nullptr, int* line = nullptr,
                        int* column = nullptr);

    // The document element; null when nothing has been read.
    Element documentElement() const;
    // The first top-level element of that name (QDomNode::firstChildElement
    // on the document), or a null element.
    Element firstChildElement(QLatin1String name) const;

    // Whether the last Read went through QDomDocument.
    bool ReadByDom() const { return byDom; }
    // The whole tree as text, one line per element (depth, name, whether it
    // has child nodes, its text), to compare two readings.
    QString Outline() const;

    // True when the bytes are valid UTF-8; text then holds them decoded.
    static bool IsUtf8(const QByteArray& bytes, QString* text);

private:
    // One element. The elements are stored in document order, so that the
    // descendants of an element are the elements up to its subtreeEnd.
    struct Node
    {
        int nameBegin = 0;
        int nameLength = 0;
        int parent = -1;
        int subtreeEnd = 0;
        // Its text and its descendants' text: pieces [textBegin, textEnd).
        int textBegin = 0;
        int textEnd = 0;
        bool hasChildNodes = false;
    };
    struct Piece
    {
        int begin;
        int length;
    };

    void Clear();
    bool Scan();
    void CopyDom(const QDomNode& element);
    QStringRef Name(int index) const;

    // Names and text pieces point into chars: the answer's text (scanner) or
    // the names and texts copied from QDomDocument.
    QString chars;
    QVector<Node> nodes;
    QVector<Piece> pieces;
    bool byDom = false;
};
