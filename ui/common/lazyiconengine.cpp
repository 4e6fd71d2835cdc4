/*
 * Stores one Entry per size, mode and state, with its file name and a pixmap decoded on first
 * need, so adding files reads only headers. A pixmap() request picks an entry with bestMatch,
 * decodes it once through pictureOf, shrinks it to fit and caches the result in scaled, which
 * every entry change empties. virtual_hook routes Qt's size, null and scaled-pixmap queries to the
 * same methods.
 */
#include "ui/common/lazyiconengine.h"

#include <QApplication>
#include <QImageReader>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace {

// Sizes are ranked by pixel count, so 32x16 (512) counts as smaller than 24x24 (576).
int area(const QSize& size)
{
    return size.width() * size.height();
}

} // namespace

// The QIcon owns the engine. addFile drops unreadable files, and with none left the IsNull hook
// reports a null icon.
QIcon LazyIconEngine::fromFiles(const QStringList& files, QIcon::Mode mode, QIcon::State state)
{
    auto* engine = new LazyIconEngine;
    for (const QString& file : files)
        engine->addFile(file, QSize(), mode, state);
    return QIcon(engine);
}

void LazyIconEngine::addFile(const QString& fileName, const QSize&, QIcon::Mode mode, QIcon::State state)
{
    if (fileName.isEmpty())
        return;
    // The header only: the picture itself is read when it is first shown.
    QImageReader reader(fileName);
    const QSize size = reader.size();
    // Unreadable or zero-sized files add nothing, which also keeps stored areas positive.
    if (!size.isValid() || size.isEmpty())
        return;
    // A second file of the same size, mode and state replaces the first, as
    // with Qt's engine.
    for (Entry& entry : entries) {
        if (entry.size == size && entry.mode == mode && entry.state == state) {
            entry = Entry{fileName, size, mode, state, QPixmap()};
            // Any entry change drops every scaled pixmap; they are remade on the next request.
            scaled.clear();
            return;
        }
    }
    entries.append(Entry{fileName, size, mode, state, QPixmap()});
    scaled.clear();
}

void LazyIconEngine::addPixmap(const QPixmap& pixmap, QIcon::Mode mode, QIcon::State state)
{
    if (pixmap.isNull())
        return;
    for (Entry& entry : entries) {
        if (entry.size == pixmap.size() && entry.mode == mode && entry.state == state) {
            entry = Entry{QString(), pixmap.size(), mode, state, pixmap};
            scaled.clear();
            return;
        }
    }
    entries.append(Entry{QString(), pixmap.size(), mode, state, pixmap});
    scaled.clear();
}

const QPixmap& LazyIconEngine::pictureOf(Entry& entry)
{
    // A file that fails to decode leaves the pixmap null, so the read is tried again on every
    // request.
    if (entry.pixmap.isNull() && !entry.fileName.isEmpty())
        entry.pixmap = QPixmap(entry.fileName);
    return entry.pixmap;
}

LazyIconEngine::Entry* LazyIconEngine::bestMatch(const QSize& size, QIcon::Mode mode, QIcon::State state)
{
    // The pictures for the mode and state; else for the normal mode (active
    // and selected look normal); else the other state.
    auto candidates = [this](QIcon::Mode m, QIcon::State s) {
        QVector<Entry*> found;
        for (Entry& entry : entries) {
            if (entry.mode == m && entry.state == s)
                found.append(&entry);
        }
        return found;
    };
    // Example: an Active, On request with only Normal, Off pictures finds none for Active, On and
    // none for Normal, On, then takes Normal, Off. Disabled skips both fallbacks, so pixmap() can
    // tell when to ask the style.
    const QIcon::State other = state == QIcon::On ? QIcon::Off : QIcon::On;
    QVector<Entry*> found = candidates(mode, state);
    if (found.isEmpty() && mode != QIcon::Disabled)
        found = candidates(QIcon::Normal, state);
    if (found.isEmpty() && mode != QIcon::Disabled)
        found = candidates(QIcon::Normal, other);
    if (found.isEmpty())
        return nullptr;
    // The smallest that covers the size, else the largest.
    const int wanted = area(size);
    Entry* best = found.first();
    // Trace for 48x48 (2304) over 16, 32, 64 and 128: best grows to 16, 32, then 64 while the
    // smaller of the pair is under 2304. At 128 both cover the request, so the smaller, 64, stays.
    for (Entry* entry : found) {
        const int a = area(best->size);
        const int b = area(entry->size);
        if (qMin(a, b) >= wanted)
            best = b < a ? entry : best;
        else
            best = b > a ? entry : best;
    }
    return best;
}

QPixmap LazyIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state)
{
    // bestMatch finds nothing for Disabled only when no disabled entry exists, since it skips the
    // fallbacks for that mode.
    if (mode == QIcon::Disabled && !bestMatch(size, mode, state)) {
        // No disabled picture of its own: the style makes one from the normal one.
        const QPixmap normal = pixmap(size, QIcon::Normal, state);
        // Without a QApplication there is no style, so the normal pixmap is returned as is.
        if (normal.isNull() || !qApp)
            return normal;
        QStyleOption option(0);
        option.palette = QApplication::palette();
        return QApplication::style()->generatedIconPixmap(QIcon::Disabled, normal, &option);
    }
    Entry* entry = bestMatch(size, mode, state);
    if (!entry)
        return QPixmap();
    const QPixmap& picture = pictureOf(*entry);
    if (picture.isNull())
        return QPixmap();
    QSize target = picture.size();
    // Pictures are only scaled down: a 16x16 picture asked for at 32x32 comes back at 16x16, while
    // a 64x32 one asked for at 32x32 becomes 32x16.
    if (target.width() > size.width() || target.height() > size.height())
        target.scale(size, Qt::KeepAspectRatio);
    if (target == picture.size())
        return picture;
    if (target.isEmpty())
        return QPixmap();
    // Pictures from files are keyed by name, added pixmaps by their cache key.
    const QString key = QStringLiteral("%1x%2|%3|%4|%5")
                            .arg(target.width())
                            .arg(target.height())
                            .arg(int(mode))
                            .arg(int(state))
                            .arg(entry->fileName.isEmpty() ? QString::number(picture.cacheKey()) : entry->fileName);
    auto found = scaled.constFind(key);
    if (found != scaled.constEnd())
        return found.value();
    // IgnoreAspectRatio gives exactly the target size, which already keeps the picture's aspect.
    const QPixmap result = picture.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    scaled.insert(key, result);
    return result;
}

void LazyIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state)
{
    const QPixmap shown = pixmap(rect.size(), mode, state);
    if (shown.isNull())
        return;
    const QPoint at(rect.x() + (rect.width() - shown.width()) / 2, rect.y() + (rect.height() - shown.height()) / 2);
    painter->drawPixmap(at, shown);
}

QSize LazyIconEngine::actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state)
{
    // Disabled is measured by the normal pictures. The size comes from the header, so no file is
    // decoded here.
    Entry* entry = bestMatch(size, mode == QIcon::Disabled ? QIcon::Normal : mode, state);
    if (!entry)
        return QSize();
    QSize actual = entry->size;
    if (actual.width() > size.width() || actual.height() > size.height())
        actual.scale(size, Qt::KeepAspectRatio);
    return actual;
}

QList<QSize> LazyIconEngine::availableSizes(QIcon::Mode mode, QIcon::State state) const
{
    QList<QSize> sizes;
    for (const Entry& entry : entries) {
        if (entry.mode == mode && entry.state == state && !sizes.contains(entry.size))
            sizes.append(entry.size);
    }
    return sizes;
}

QIconEngine* LazyIconEngine::clone() const
{
    auto* copy = new LazyIconEngine;
    copy->entries = entries;
    copy->scaled = scaled;
    return copy;
}

QString LazyIconEngine::key() const
{
    return QStringLiteral("LazyIconEngine");
}

void LazyIconEngine::virtual_hook(int id, void* data)
{
    switch (id) {
    case QIconEngine::AvailableSizesHook: {
        auto* arg = static_cast<QIconEngine::AvailableSizesArgument*>(data);
        arg->sizes = availableSizes(arg->mode, arg->state);
        break;
    }
    case QIconEngine::IsNullHook:
        *static_cast<bool*>(data) = entries.isEmpty();
        break;
    case QIconEngine::ScaledPixmapHook: {
        auto* arg = static_cast<QIconEngine::ScaledPixmapArgument*>(data);
        // The logical size times the device scale: 16x16 at scale 2 asks pixmap() for 32x32.
        arg->pixmap = pixmap(arg->size * arg->scale, arg->mode, arg->state);
        break;
    }
    default:
        QIconEngine::virtual_hook(id, data);
        break;
    }
}

int LazyIconEngine::picturesRead() const
{
    int read = 0;
    for (const Entry& entry : entries)
        read += (!entry.fileName.isEmpty() && !entry.pixmap.isNull()) ? 1 : 0;
    return read;
}
