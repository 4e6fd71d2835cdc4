#include "ui/common/drawwidget.h"
#include "core/logging.h"
#include "ui/common/lazyiconengine.h"

#include <QHash>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>

namespace {

// Whether the file is a picture at least one pixel wide, from its header.
bool isPicture(const QString& path)
{
    QImageReader reader(path);
    return reader.size().width() >= 1;
}

// The first of path, path@N and path.png that is a picture; empty for none.
QString candidateFile(const QString& path, int size)
{
    for (const QString& name : {path, path + "@" + QString::number(size), path + ".png"}) {
        if (isPicture(name))
            return name;
    }
    return QString();
}

// Icons built from the embedded pictures (":" paths), by the way they were
// asked for: those pictures never change while the program runs, and the rows
// of the device tree ask for the same few again and again. Other paths are
// read on every call.
template <typename Build>
QIcon iconFor(const QString& path, const QString& key, Build build)
{
    if (!path.startsWith(QLatin1Char(':')))
        return build();
    static QHash<QString, QIcon> icons;
    auto found = icons.constFind(key);
    if (found == icons.constEnd())
        found = icons.insert(key, build());
    return found.value();
}

QString iconKey(const QString& kind, const QString& path, QIcon::Mode mode, QIcon::State state)
{
    return kind + QLatin1Char('|') + QString::number(int(mode)) + QLatin1Char('|') + QString::number(int(state))
           + QLatin1Char('|') + path;
}

} // namespace

DrawWidget::DrawWidget(QPixmap* pixmap, QWidget* parent)
    : QWidget(parent)
{
    if (pixmap)
        sourcePixmap = *pixmap;
}

DrawWidget::DrawWidget(QPixmap pixmap, QWidget* parent)
    : QWidget(parent)
    , sourcePixmap(pixmap)
{
}

QPixmap DrawWidget::GetDrawPixmap(QSize size)
{
    return icon.pixmap(size, QIcon::Normal, QIcon::Off);
}

void DrawWidget::SetImageByResourcePrefix(QString prefix, QString name, QIcon::Mode modeArg, QIcon::State stateArg)
{
    icon = iconFor(prefix, iconKey(QStringLiteral("sized"), prefix + "/" + name, modeArg, stateArg), [&] {
        // Every size is found now; each is read when it is first shown.
        static const int sizes[] = {16, 32, 64, 128, 256, 512, 1024};
        QStringList files;
        for (int size : sizes) {
            const QString file = candidateFile(prefix + "/" + QString::number(size) + "/" + name, size);
            if (!file.isEmpty())
                files << file;
        }
        return files.isEmpty() ? QIcon() : LazyIconEngine::fromFiles(files, modeArg, stateArg);
    });
    mode = modeArg;
    state = stateArg;
    update();
}

void DrawWidget::SetImageByResourcePrefix(QString path, QIcon::Mode modeArg, QIcon::State stateArg)
{
    icon = iconFor(path, iconKey(QStringLiteral("path"), path, modeArg, stateArg), [&] {
        // The plain path, when it is a picture, yields one image; the "@N"
        // names only count when it is not. Each is read when first shown.
        QStringList files;
        if (isPicture(path)) {
            files << path;
        } else {
            for (int size = 8; size <= 1024; size += 8) {
                const QString file = candidateFile(path, size);
                if (!file.isEmpty())
                    files << file;
            }
        }
        return files.isEmpty() ? QIcon() : LazyIconEngine::fromFiles(files, modeArg, stateArg);
    });
    mode = modeArg;
    state = stateArg;
    update();
}

void DrawWidget::SetMode(QIcon::Mode modeArg)
{
    if (mode == modeArg)
        return;
    mode = modeArg;
    update();
}

void DrawWidget::SetState(QIcon::State stateArg)
{
    if (state == stateArg)
        return;
    state = stateArg;
    update();
}

void DrawWidget::SetPixmap(QPixmap* pixmap)
{
    qCDebug(lcUi) << Q_FUNC_INFO << ", cacheKey=" << sourcePixmap.cacheKey();
    sourcePixmap = pixmap ? *pixmap : QPixmap();
    calculateDrawRect();
    update();
}

void DrawWidget::SetPixmap(QPixmap pixmap)
{
    qCDebug(lcUi) << Q_FUNC_INFO << ", cacheKey=" << sourcePixmap.cacheKey();
    sourcePixmap = pixmap;
    calculateDrawRect();
    update();
}

void DrawWidget::calculateDrawRect()
{
    if (sourcePixmap.isNull() || sourcePixmap.height() == 0)
        return;
    const double W = width() - 3;
    const double H = height() - 3;
    if (W <= 0 || H <= 0)
        return;
    const double pw = sourcePixmap.width();
    const double ph = sourcePixmap.height();
    const double pixmapRatio = pw / ph;
    const double areaRatio = W / H;
    QSizeF drawSize;
    if (pixmapRatio > areaRatio)
        drawSize = QSizeF(W, W / pw * ph);
    else if (pixmapRatio < areaRatio)
        drawSize = QSizeF(H / ph * pw, H);
    else
        drawSize = QSizeF(W, H);
    drawRectangle = QRectF(QPointF(0, 0), drawSize);
    scaledPixmap = sourcePixmap.scaled(int(drawSize.width()), int(drawSize.height()), Qt::IgnoreAspectRatio,
                                       Qt::FastTransformation);
}

void DrawWidget::SetIcon(QIcon& iconArg)
{
    icon.addPixmap(iconArg.pixmap(size(), QIcon::Normal, QIcon::Off), QIcon::Normal, QIcon::Off);
    qCDebug(lcUi) << icon;
}

void DrawWidget::mousePressEvent(QMouseEvent* event)
{
    if (ignoreClicks) {
        event->ignore();
        return;
    }
    emit clicked();
}

void DrawWidget::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const double W = width() - 1;
    const double H = height() - 1;
    const QPixmap pixmap = icon.pixmap(QSize(int(W), int(H)), mode, state);
    if (!pixmap.isNull()) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.drawPixmap(int((W - pixmap.width()) * 0.5), int((H - pixmap.height()) * 0.5), pixmap);
        return;
    }
    if (sourcePixmap.width() >= 1 && !scaledPixmap.isNull()) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.drawPixmap(int((W - drawRectangle.width()) * 0.5), int((H - drawRectangle.height()) * 0.5),
                           scaledPixmap);
        return;
    }
    painter.end();
    QWidget::paintEvent(event);
}

void DrawWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!sourcePixmap.isNull())
        calculateDrawRect();
}
