/*
 * Builds the flat element tree declared in the header along one of two paths. Read first tries
 * Scan, a hand-written scanner that walks the decoded text with a forward-only Cursor. Scan
 * returns false on anything outside its subset, and ReadThroughDom then rebuilds the tree by
 * walking a QDomDocument in CopyDom. Both paths fill chars, nodes and pieces. Nodes are stored in
 * document order, so a subtree is the index range up to subtreeEnd and an element's text is the
 * piece range up to textEnd. An Element is a document pointer plus a node index, and every
 * navigation call is arithmetic over those ranges.
 */
#include "net/isapidocument.h"

#include "core/xmltext.h"

#include <QBuffer>
#include <QDomDocument>
#include <QTextCodec>
#include <QVarLengthArray>

#include <cstring>

namespace {

// The scanner refuses nesting at this depth so that ReadThroughDom's depth check gives the error
// instead.
constexpr int MaxDepth = YVN::MaxXmlDepth;

// The four white-space characters of XML. Other Unicode spaces are handled separately in Scan.
bool isXmlSpace(ushort c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Only ASCII names are accepted. A non-ASCII name makes takeName return 0, which sends the answer
// to QDomDocument.
bool isNameStart(ushort c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
}

bool isNameChar(ushort c)
{
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

// The scanner's view of the answer's text: a position that moves forward
// and the few tests the subset needs. Every test fails at the end of the
// text.
class Cursor
{
public:
    // Keeps a raw pointer into text, so the QString must outlive the cursor and stay unchanged.
    explicit Cursor(const QString& text)
        : s(text.utf16())
        , n(text.size())
    {
    }

    bool atEnd() const { return i >= n; }
    // Past the end it returns 0, and no test in the scanner matches 0, so lookahead such as
    // peek(2) needs no bounds check by its caller.
    ushort peek(int ahead = 0) const { return i + ahead < n ? s[i + ahead] : 0; }
    int position() const { return i; }
    void skip(int count = 1) { i += count; }

    // White space; the number of characters skipped.
    int skipSpace()
    {
        const int start = i;
        while (i < n && isXmlSpace(s[i]))
            ++i;
        return i - start;
    }
    // The length check comes first so the loop never reads past the end. On a mismatch the
    // position is left where it was.
    bool take(QLatin1String word)
    {
        if (n - i < word.size())
            return false;
        for (int k = 0; k < word.size(); ++k) {
            if (s[i + k] != ushort(uchar(word.data()[k])))
                return false;
        }
        i += word.size();
        return true;
    }
    // A name of the subset (ASCII letters, digits, "_", ":", ".", "-"); its
    // length, 0 when none starts here.
    int takeName()
    {
        if (i >= n || !isNameStart(s[i]))
            return 0;
        const int start = i++;
        while (i < n && isNameChar(s[i]))
            ++i;
        return i - start;
    }
    // Compares two ranges of the same text without copying. It is used to match an end tag's name
    // against its start tag.
    bool sameAs(int begin, int length, int otherBegin) const
    {
        for (int k = 0; k < length; ++k) {
            if (s[begin + k] != s[otherBegin + k])
                return false;
        }
        return true;
    }
    // A quoted value without "<" or "&"; its text is left to the caller.
    bool takeQuoted(int* begin = nullptr, int* length = nullptr)
    {
        const ushort quote = peek();
        if (quote != '"' && quote != '\'')
            return false;
        const int start = ++i;
        while (i < n && s[i] != quote) {
            // Characters below 0x20 are refused even though tab and newline are legal in
            // attributes, because QDomDocument normalises them. The answer then takes the DOM
            // path.
            if (s[i] == '<' || s[i] == '&' || s[i] < 0x20 || s[i] >= 0xFFFE)
                return false;
            ++i;
        }
        // An unclosed quote fails instead of running to the end.
        if (i >= n)
            return false;
        if (begin)
            *begin = start;
        if (length)
            *length = i - start;
        ++i;
        return true;
    }
    // Name = "quoted value" with optional white space around "=".
    bool takeAssignment(QLatin1String name, int* begin, int* length)
    {
        if (!take(name))
            return false;
        skipSpace();
        if (peek() != '=')
            return false;
        skip();
        skipSpace();
        return takeQuoted(begin, length);
    }
    bool isAt(int begin, int length, QLatin1String word, Qt::CaseSensitivity cs) const
    {
        return QStringView(s + begin, length).compare(word, cs) == 0;
    }

private:
    const ushort* s;
    int n;
    int i = 0;
};

// The XML declaration of the subset: version 1.0, the encoding UTF-8 if any,
// a standalone "yes" or "no" if any, in that order.
bool scanDeclaration(Cursor& c)
{
    // At least one white-space character must follow "<?xml", so "<?xmlversion" fails.
    if (!c.take(QLatin1String("<?xml")) || c.skipSpace() == 0)
        return false;
    int begin = 0;
    int length = 0;
    if (!c.takeAssignment(QLatin1String("version"), &begin, &length)
        || !c.isAt(begin, length, QLatin1String("1.0"), Qt::CaseSensitive))
        return false;
    // Each optional part needs white space before it. For example, in `<?xml version="1.0"?>` the
    // space is 0, both branches are skipped, and only "?>" is taken.
    int space = c.skipSpace();
    if (space > 0 && c.peek() == 'e') {
        if (!c.takeAssignment(QLatin1String("encoding"), &begin, &length)
            || !c.isAt(begin, length, QLatin1String("UTF-8"), Qt::CaseInsensitive))
            return false;
        space = c.skipSpace();
    }
    if (space > 0 && c.peek() == 's') {
        if (!c.takeAssignment(QLatin1String("standalone"), &begin, &length)
            || !(c.isAt(begin, length, QLatin1String("yes"), Qt::CaseSensitive)
                 || c.isAt(begin, length, QLatin1String("no"), Qt::CaseSensitive)))
            return false;
        c.skipSpace();
    }
    return c.take(QLatin1String("?>"));
}

} // namespace

// ---------------------------------------------------------------------------
// IsapiDocument::Element

QStringRef IsapiDocument::Name(int index) const
{
    // The QStringRef points into chars and is valid only until chars is changed by another read.
    const Node& node = nodes.at(index);
    return QStringRef(&chars, node.nameBegin, node.nameLength);
}

QString IsapiDocument::Element::tagName() const
{
    return document ? document->Name(index).toString() : QString();
}

bool IsapiDocument::Element::hasTagName(QLatin1String name) const
{
    return document && document->Name(index) == name;
}

bool IsapiDocument::Element::hasChildNodes() const
{
    return document && document->nodes.at(index).hasChildNodes;
}

QString IsapiDocument::Element::text() const
{
    if (!document)
        return QString();
    const Node& node = document->nodes.at(index);
    // As QDomElement::text: empty, not null, when there is no text.
    QString text(QLatin1String(""));
    for (int p = node.textBegin; p < node.textEnd; ++p) {
        const Piece& piece = document->pieces.at(p);
        text.append(document->chars.constData() + piece.begin, piece.length);
    }
    return text;
}

IsapiDocument::Element IsapiDocument::Element::firstChildElement() const
{
    // Because nodes are in document order, the node right after this one is its first child
    // whenever it still lies inside this subtree.
    if (!document || index + 1 >= document->nodes.at(index).subtreeEnd)
        return Element();
    return Element(document, index + 1);
}

IsapiDocument::Element IsapiDocument::Element::firstChildElement(QLatin1String name) const
{
    for (Element child = firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        if (child.hasTagName(name))
            return child;
    }
    return Element();
}

IsapiDocument::Element IsapiDocument::Element::nextSiblingElement() const
{
    if (!document)
        return Element();
    const Node& node = document->nodes.at(index);
    // The sibling starts where this subtree ends, if that is still inside the parent. Example:
    // root 0 has child a at 1, a has child b at 2, and c is at 3. Then a.subtreeEnd is 3 and
    // root.subtreeEnd is 4, so a's sibling is 3. For c, subtreeEnd is 4, which is not below 4, so
    // c has no sibling.
    if (node.parent < 0 || node.subtreeEnd >= document->nodes.at(node.parent).subtreeEnd)
        return Element();
    return Element(document, node.subtreeEnd);
}

IsapiDocument::Element IsapiDocument::Element::nextSiblingElement(QLatin1String name) const
{
    for (Element next = nextSiblingElement(); !next.isNull(); next = next.nextSiblingElement()) {
        if (next.hasTagName(name))
            return next;
    }
    return Element();
}

QVector<IsapiDocument::Element> IsapiDocument::Element::elementsByTagName(QLatin1String name) const
{
    QVector<Element> found;
    if (!document)
        return found;
    const int end = document->nodes.at(index).subtreeEnd;
    // A plain scan of the index range covers descendants at every depth, already in document
    // order.
    for (int k = index + 1; k < end; ++k) {
        if (document->Name(k) == name)
            found.append(Element(document, k));
    }
    return found;
}

// ---------------------------------------------------------------------------
// IsapiDocument

void IsapiDocument::Clear()
{
    chars.clear();
    nodes.clear();
    pieces.clear();
    // Reset by each read, so ReadByDom reports only the latest read.
    byDom = false;
}

bool IsapiDocument::IsUtf8(const QByteArray& bytes, QString* text)
{
    bool ascii = true;
    for (const char c : bytes) {
        // Fast path: pure ASCII needs no codec and cannot be malformed.
        if (uchar(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) {
        // With its size: QString::fromLatin1(QByteArray) would stop at a zero byte.
        if (text)
            *text = QString::fromLatin1(bytes.constData(), bytes.size());
        return true;
    }
    // Looked up once: the look-up takes a lock and compares codec names.
    static QTextCodec* const utf8 = QTextCodec::codecForName("UTF-8");
    QTextCodec::ConverterState state;
    const QString decoded = utf8->toUnicode(bytes.constData(), bytes.size(), &state);
    // Any malformed byte sequence makes the whole answer not UTF-8.
    if (state.invalidChars != 0)
        return false;
    // A sequence cut off at the end is no character of the text: the whole
    // text is not at hand, and the answer goes to QDomDocument.
    if (text)
        *text = state.remainingChars == 0 ? decoded : QString();
    return true;
}

bool IsapiDocument::Read(const QByteArray& bytes, const QString& utf8Text, QString* message, int* line, int* column)
{
    // Nothing from a previous read survives, even when this read fails.
    Clear();
    // A byte-order mark, or text that is not UTF-8: the reader's own
    // decoding decides.
    const bool bom = bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF");
    if (!bom) {
        if (!utf8Text.isNull())
            chars = utf8Text;
        else if (!IsUtf8(bytes, &chars))
            chars.clear();
        // A null chars means the text could not be used, either because the bytes are not UTF-8 or
        // because the last sequence was cut off. Scan is then skipped.
        if (!chars.isNull() && Scan())
            return true;
    }
    return ReadThroughDom(bytes, message, line, column);
}

bool IsapiDocument::ReadThroughDom(const QByteArray& bytes, QString* message, int* line, int* column)
{
    // Cleared again because a Scan that gave up part-way leaves partial nodes and pieces behind.
    Clear();
    // Set before any check, so it stays true even when the DOM read fails.
    byDom = true;
    const int deep = YVN::XmlTooDeepAt(bytes);
    if (deep >= 0) {
        // Line and column are counted in bytes from the offset the depth check returns. Example:
        // with "a\nbc<" and deep 4, lineStart is 2, line is 2 and column is 3.
        const int lineStart = bytes.lastIndexOf('\n', deep) + 1;
        if (message)
            *message = QStringLiteral("elements nested deeper than %1 levels").arg(MaxDepth);
        if (line)
            *line = 1 + bytes.left(deep).count('\n');
        if (column)
            *column = 1 + deep - lineStart;
        return false;
    }
    // QBuffer needs a non-const QByteArray, hence the local copy.
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QDomDocument document;
    if (!document.setContent(&buffer, false, message, line, column))
        return false;
    const QDomElement root = document.documentElement();
    if (!root.isNull())
        CopyDom(root);
    return true;
}

void IsapiDocument::CopyDom(const QDomNode& root)
{
    // Depth first without recursion: a hostile answer may nest deeply. Each
    // open element with the child to visit next.
    struct Open
    {
        int index;
        QDomNode next;
    };
    QVector<Open> open;
    // Appends the element's name to chars and opens the element. Its text range starts at the
    // current piece count and is closed when all of its children have been visited.
    auto enter = [this, &open](const QDomNode& element, int parent) {
        Node node;
        node.parent = parent;
        const QString name = element.toElement().tagName();
        node.nameBegin = chars.size();
        node.nameLength = name.size();
        chars += name;
        node.textBegin = pieces.size();
        node.hasChildNodes = element.hasChildNodes();
        nodes.append(node);
        open.append({int(nodes.size()) - 1, element.firstChild()});
    };
    enter(root, -1);
    while (!open.isEmpty()) {
        Open& top = open.last();
        // With no child left to visit, the element's subtree and text ranges end at the current
        // sizes, the same way close() works in Scan.
        if (top.next.isNull()) {
            Node& node = nodes[top.index];
            node.subtreeEnd = nodes.size();
            node.textEnd = pieces.size();
            open.removeLast();
            continue;
        }
        const QDomNode child = top.next;
        // The cursor is advanced before entering the child, so this parent resumes at the right
        // sibling once the child is closed.
        top.next = child.nextSibling();
        if (child.isElement()) {
            enter(child, top.index);
        } else if (child.isText() || child.isCDATASection()) {
            // Text and CDATA sections; comments, processing instructions and
            // references hold no text of the element.
            const QString value = child.nodeValue();
            pieces.append({int(chars.size()), int(value.size())});
            chars += value;
        }
    }
}

bool IsapiDocument::Scan()
{
    Cursor c(chars);
    // Only a leading "<?" is checked as a declaration. Any other processing instruction fails
    // there and goes to QDomDocument.
    if (c.peek() == '<' && c.peek(1) == '?' && !scanDeclaration(c))
        return false;
    c.skipSpace();

    // Only capacity is reserved here; the vectors still grow as needed.
    nodes.reserve(chars.size() / 48);
    pieces.reserve(chars.size() / 48);
    // The open elements, innermost last.
    QVarLengthArray<int, 32> open;
    // Closing records the end of the element's subtree and text ranges; the pieces added so far
    // include those of all its descendants.
    auto close = [this, &open] {
        Node& node = nodes[open.back()];
        node.subtreeEnd = nodes.size();
        node.textEnd = pieces.size();
        open.pop_back();
    };

    while (!c.atEnd()) {
        if (c.peek() != '<') {
            // Text up to the next markup, inside the document element only.
            if (open.isEmpty())
                return false;
            const int begin = c.position();
            bool onlyXmlSpace = true;
            bool onlySpace = true;
            // peek() is 0 at the end, so the loop reaches the atEnd test before it could leave.
            for (ushort ch = c.peek(); ch != '<'; ch = c.peek()) {
                if (c.atEnd() || ch == '&' || (ch < 0x20 && !isXmlSpace(ch)) || ch >= 0xFFFE)
                    return false;
                // The sequence "]]>" is not allowed in text, so the scanner refuses it.
                if (ch == ']' && c.peek(1) == ']' && c.peek(2) == '>')
                    return false;
                if (!isXmlSpace(ch)) {
                    onlyXmlSpace = false;
                    onlySpace = onlySpace && QChar(ch).isSpace();
                }
                c.skip();
            }
            if (onlyXmlSpace)
                continue; // left out, as QDomDocument leaves it out
            if (onlySpace)
                return false; // other white space: QDomDocument decides
            pieces.append({begin, c.position() - begin});
            // Whether a piece is kept decides hasChildNodes, matching the DOM, which drops text
            // that is only white space.
            nodes[open.back()].hasChildNodes = true;
            continue;
        }

        if (c.peek(1) == '/') {
            // An end tag, of the innermost open element.
            if (open.isEmpty())
                return false;
            c.skip(2);
            const int begin = c.position();
            const int length = c.takeName();
            const Node& node = nodes.at(open.back());
            // The name must match exactly in both length and characters. For example, "</ab>" does
            // not close "<abc>".
            if (length != node.nameLength || !c.sameAs(begin, length, node.nameBegin))
                return false;
            c.skipSpace();
            if (c.peek() != '>')
                return false;
            c.skip();
            close();
            // Nothing may follow the document element except white space, which is checked after
            // the loop.
            if (open.isEmpty())
                break;
            continue;
        }

        // A start tag (anything else after "<" is beyond the subset).
        if (open.isEmpty() && !nodes.isEmpty())
            return false;
        c.skip();
        Node node;
        node.nameBegin = c.position();
        node.nameLength = c.takeName();
        if (node.nameLength == 0)
            return false;
        if (open.size() >= MaxDepth)
            return false; // QDomDocument's road refuses it
        // The parent is the innermost open element, or -1 for the document element.
        node.parent = open.isEmpty() ? -1 : open.back();
        node.textBegin = pieces.size();
        if (node.parent >= 0)
            nodes[node.parent].hasChildNodes = true;
        nodes.append(node);
        open.push_back(nodes.size() - 1);
        for (;;) {
            const int space = c.skipSpace();
            if (c.peek() == '>') {
                c.skip();
                break;
            }
            if (c.peek() == '/' && c.peek(1) == '>') {
                c.skip(2);
                // A self-closing element is opened and closed at once, so its ranges are empty.
                close();
                break;
            }
            // An attribute, after white space: its value is not kept.
            if (space == 0 || c.takeName() == 0)
                return false;
            c.skipSpace();
            if (c.peek() != '=')
                return false;
            c.skip();
            c.skipSpace();
            if (!c.takeQuoted())
                return false;
        }
        // A self-closing document element ends the scan just as its end tag would.
        if (open.isEmpty())
            break;
    }
    // An answer of only a declaration, or with elements left unclosed, is refused.
    if (!open.isEmpty() || nodes.isEmpty())
        return false;
    // After the document element: white space only.
    c.skipSpace();
    return c.atEnd();
}

IsapiDocument::Element IsapiDocument::documentElement() const
{
    // Node 0 is always the document element when any nodes exist.
    return nodes.isEmpty() ? Element() : Element(this, 0);
}

IsapiDocument::Element IsapiDocument::firstChildElement(QLatin1String name) const
{
    const Element root = documentElement();
    // A document has one top-level element, so only the root can match.
    return root.hasTagName(name) ? root : Element();
}

QString IsapiDocument::Outline() const
{
    QString outline;
    QVector<int> depth(nodes.size());
    for (int k = 0; k < nodes.size(); ++k) {
        const Node& node = nodes.at(k);
        // A parent's index is always below its child's, so the parent's depth is already known.
        // Example: root → 0, its child → 1 space, grandchild → 2 spaces.
        depth[k] = node.parent < 0 ? 0 : depth.at(node.parent) + 1;
        outline += QString(depth.at(k), QLatin1Char(' ')) + Name(k) + (node.hasChildNodes ? QLatin1String(" +") : QLatin1String(" -"))
                   + QLatin1String(" [") + Element(this, k).text() + QLatin1String("]\n");
    }
    return outline;
}
