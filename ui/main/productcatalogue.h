#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

#include "core/records.h"

// The product catalogue: an XML document (root "products", one "product" per
// entry) mapped to YVNProduct records, and the look-up of a device's model.
namespace ProductCatalogue {

// Appends one heap record per "product" to products (which the caller owns);
// false, with a debug message, when the document does not parse.
bool Parse(const QByteArray& xml, QVector<YVNProduct*>& products);

// The picture name of an image address: its file name without extension.
QString ImageBaseName(const QString& image);

// The first record matching model in two passes (the model contains a record's
// model, SKU, alternative model or name; else one of those contains the
// model; ignoring case, empty fields never match); copied into product.
bool Find(const QVector<YVNProduct*>& products, const QString& model, YVNProduct& product);
// The index of that record in products; -1 when none matches.
int IndexOf(const QVector<YVNProduct*>& products, const QString& model);

} // namespace ProductCatalogue
