/*
 * Parses a product catalogue held as XML into heap-allocated YVNProduct records and finds the
 * record that fits a device's model text. Parse copies the text of each known child of every
 * product element into a new record and appends it to the caller's vector, which then owns the
 * records. Find and IndexOf search that vector by case-insensitive substring in two passes, and
 * Find copies the matching record out.
 */
#include "ui/main/productcatalogue.h"
#include "core/logging.h"

#include <QDomDocument>
#include <QDomElement>

namespace ProductCatalogue {

namespace {

// The text of the direct child element of that name; null when it is missing.
QString childText(const QDomElement& product, const QString& name)
{
    // When a tag repeats, the first matching child wins; a missing tag gives a null string, so
    // Parse leaves that field at its default.
    for (QDomElement child = product.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        if (child.tagName() == name)
            return child.text();
    }
    return QString();
}

bool fieldContains(const QString& text, const QString& part)
{
    // QString::contains treats an empty part as found, so without this check an empty record field
    // would match every model.
    return !part.isEmpty() && text.contains(part, Qt::CaseInsensitive);
}

} // namespace

QString ImageBaseName(const QString& image)
{
    // lastIndexOf returns -1 when there is no slash, so the whole string is kept; for example
    // "img/cam.v2.png" becomes "cam.v2.png", then "cam" at the first dot (index 3).
    QString base = image.mid(image.lastIndexOf('/') + 1);
    const int dot = base.indexOf('.');
    // A dot at index 0, as in ".png", leaves the name whole.
    if (dot > 0)
        base.truncate(dot);
    return base;
}

bool Parse(const QByteArray& xml, QVector<YVNProduct*>& products)
{
    QDomDocument document;
    QString message;
    int line = 0;
    int column = 0;
    if (!document.setContent(xml, true, &message, &line, &column)) {
        qCWarning(lcUi) << "Error: QDomDocument::setContent() failed. msg=" << message << ", line=" << line
                        << ", column=" << column;
        return false;
    }

    const QDomElement root = document.firstChildElement("products");
    // A document without a "products" root is still a success, and nothing is appended.
    if (root.isNull())
        return true;

    for (QDomElement element = root.firstChildElement("product"); !element.isNull();
         element = element.nextSiblingElement("product")) {
        auto* product = new YVNProduct;
        QString text;
        if (!(text = childText(element, "id")).isNull())
            product->id = text;
        if (!(text = childText(element, "model")).isNull())
            product->model = text;
        if (!(text = childText(element, "alt-model")).isNull())
            product->altModel = text;
        if (!(text = childText(element, "sku")).isNull())
            product->sku = text;
        if (!(text = childText(element, "name")).isNull())
            product->name = text;
        // Surrounding whitespace is trimmed, and text that does not parse as a number sets the
        // price to 0.0.
        if (!(text = childText(element, "price")).isNull()) {
            bool ok = false;
            const double price = text.trimmed().toDouble(&ok);
            product->price = ok ? price : 0.0;
        }
        if (!(text = childText(element, "protocol")).isNull())
            product->protocol = text;
        if (!(text = childText(element, "url")).isNull())
            product->url = text;
        if (!(text = childText(element, "image")).isNull()) {
            product->image = text;
            product->imageBaseName = ImageBaseName(text);
        }
        if (product->imageBaseName.isEmpty())
            qCDebug(lcUi) << "ProductCatalogue::Parse" << ", product without picture:" << product->model;
        // Records are appended to whatever the vector already holds; nothing is cleared.
        products.append(product);
    }
    return true;
}

bool Find(const QVector<YVNProduct*>& products, const QString& model, YVNProduct& product)
{
    const int index = IndexOf(products, model);
    if (index < 0)
        return false;
    product = *products.at(index);
    return true;
}

int IndexOf(const QVector<YVNProduct*>& products, const QString& model)
{
    if (model.isEmpty())
        return -1;

    // First pass: the model text contains a field; for example "XYZ-100-B" matches a record whose
    // model is "XYZ-100". A match here beats any second-pass match, and null entries are skipped.
    for (int i = 0; i < products.size(); ++i) {
        const YVNProduct* record = products.at(i);
        if (record
            && (fieldContains(model, record->model) || fieldContains(model, record->sku)
                || fieldContains(model, record->altModel) || fieldContains(model, record->name)))
            return i;
    }
    // Second pass: a field contains the model text; for example "XYZ" matches "XYZ-100". Within
    // each pass the earliest record wins.
    for (int i = 0; i < products.size(); ++i) {
        const YVNProduct* record = products.at(i);
        if (record
            && (fieldContains(record->model, model) || fieldContains(record->sku, model)
                || fieldContains(record->altModel, model) || fieldContains(record->name, model)))
            return i;
    }
    return -1;
}

} // namespace ProductCatalogue
