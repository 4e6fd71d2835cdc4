// Build-time renderer: turns the project's SVG pictures into the PNG files
// that the resource tree carries, and writes the .qrc that lists them.
//
//   velmora-svg-render <out-dir> <out.qrc> --sized a.svg ... --icons b.svg ...
//                      --images c.svg ... --buttons d.svg ...
//
// Sized pictures (square) are rendered once per size folder,
// "images/sized/<N>/<name>". Every other kind is rendered at the pixel size
// its SVG declares with width and height: icons to "images/icons/<name>",
// images to "images/<name>", buttons to "images/buttons/<name>".
//
// A picture may tune its rendering with attributes on its root element:
//   data-sizes="16 32 64"   sized only: the size folders it goes into
//                           (default 16 32 64 128 256);
//   data-hidpi="true"       also render "<name>@2x" at twice the size;
//   data-antialias="false"  render with hard edges: every pixel is either
//                           transparent or exactly one colour of the drawing
//                           (hit-test masks).
//
// The resource aliases carry no ".png" suffix. Output depends only on the
// input files and their order, so repeated builds give identical resources.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTextStream>
#include <QXmlStreamReader>
#include <cstdio>

namespace {

const QVector<int> kDefaultSizes = {16, 32, 64, 128, 256};

struct Options {
    QVector<int> sizes = kDefaultSizes;
    bool hidpi = false;
    bool antialias = true;
};

bool flag(const QStringRef& value, bool fallback)
{
    if (value.isEmpty())
        return fallback;
    return value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || value == QLatin1String("1");
}

// Reads the rendering attributes of the root element; false on a malformed
// attribute, which would otherwise go unnoticed until a picture is missing.
bool readOptions(const QString& path, Options& options, QString& error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return false;
    }
    QXmlStreamReader xml(&file);
    while (!xml.atEnd() && !xml.isStartElement())
        xml.readNext();
    if (!xml.isStartElement() || xml.name() != QLatin1String("svg")) {
        error = "no <svg> root element";
        return false;
    }
    const QXmlStreamAttributes attributes = xml.attributes();
    const QStringRef sizes = attributes.value(QLatin1String("data-sizes"));
    if (!sizes.isEmpty()) {
        options.sizes.clear();
        for (const QStringRef& part : sizes.split(' ', Qt::SkipEmptyParts)) {
            bool ok = false;
            const int size = part.toInt(&ok);
            if (!ok || size < 1 || size > 4096) {
                error = "bad data-sizes value " + sizes.toString();
                return false;
            }
            options.sizes << size;
        }
    }
    options.hidpi = flag(attributes.value(QLatin1String("data-hidpi")), false);
    options.antialias = flag(attributes.value(QLatin1String("data-antialias")), true);
    return true;
}

QImage renderImage(QSvgRenderer& svg, const QSize& size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    svg.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

// The SVG renderer always smooths edges, and a smoothed edge mixes the colours
// on either side into new ones. For hard edges the picture is drawn at a
// multiple of its size and each output pixel takes the colour (or the
// transparency) that covers most of its block; mixed edge pixels never win.
QImage renderHardEdges(QSvgRenderer& svg, const QSize& size)
{
    const int factor = 8;
    const QImage fine = renderImage(svg, size * factor);
    QImage image(size, QImage::Format_ARGB32);
    QHash<QRgb, int> votes;
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            votes.clear();
            QRgb best = qRgba(0, 0, 0, 0);
            int bestVotes = 0;
            for (int fy = y * factor; fy < (y + 1) * factor; ++fy) {
                const QRgb* line = reinterpret_cast<const QRgb*>(fine.constScanLine(fy));
                for (int fx = x * factor; fx < (x + 1) * factor; ++fx) {
                    QRgb pixel = line[fx];
                    if (qAlpha(pixel) == 0)
                        pixel = qRgba(0, 0, 0, 0);
                    else if (qAlpha(pixel) != 255)
                        continue; // a mixed edge pixel
                    const int count = ++votes[pixel];
                    if (count > bestVotes) {
                        bestVotes = count;
                        best = pixel;
                    }
                }
            }
            image.setPixel(x, y, best);
        }
    }
    return image;
}

bool renderTo(QSvgRenderer& svg, const QSize& size, bool antialias, const QString& target)
{
    const QImage image = antialias ? renderImage(svg, size) : renderHardEdges(svg, size);
    QDir().mkpath(QFileInfo(target).absolutePath());
    // Straight alpha in the file: opaque pixels keep their exact colour.
    return image.save(target, "PNG");
}

struct Kind {
    const char* option;
    const char* folder; // resource folder below the root, ending in "/"
};

const Kind kKinds[] = {
    {"--sized", "images/sized/"},
    {"--icons", "images/icons/"},
    {"--images", "images/"},
    {"--buttons", "images/buttons/"},
};

const Kind* kindFor(const QString& arg)
{
    for (const Kind& kind : kKinds) {
        if (arg == QLatin1String(kind.option))
            return &kind;
    }
    return nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr,
                     "usage: %s <out-dir> <out.qrc> [--sized|--icons|--images|--buttons files...]...\n",
                     argv[0]);
        return 2;
    }
    const QString outDir = args.at(1);
    const QString qrcPath = args.at(2);

    QStringList entries;
    QStringList aliases;
    const Kind* kind = nullptr;
    int failures = 0;

    auto add = [&](QSvgRenderer& svg, const QSize& size, bool antialias, const QString& alias) {
        if (aliases.contains(alias)) {
            std::fprintf(stderr, "resource %s is drawn twice\n", qPrintable(alias));
            ++failures;
            return;
        }
        const QString rel = alias + ".png";
        if (!renderTo(svg, size, antialias, outDir + "/" + rel)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(rel));
            ++failures;
        }
        aliases << alias;
        entries << QString("<file alias=\"%1\">%2</file>").arg(alias, rel);
    };

    for (int i = 3; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        if (const Kind* next = kindFor(arg)) {
            kind = next;
            continue;
        }
        if (!kind) {
            std::fprintf(stderr, "%s: no kind given before it\n", qPrintable(arg));
            ++failures;
            continue;
        }
        Options options;
        QString error;
        if (!readOptions(arg, options, error)) {
            std::fprintf(stderr, "cannot read SVG %s: %s\n", qPrintable(arg), qPrintable(error));
            ++failures;
            continue;
        }
        QSvgRenderer svg(arg);
        if (!svg.isValid()) {
            std::fprintf(stderr, "cannot read SVG %s\n", qPrintable(arg));
            ++failures;
            continue;
        }
        const QString name = QFileInfo(arg).completeBaseName();
        const QString folder = QLatin1String(kind->folder);
        if (folder == QLatin1String("images/sized/")) {
            for (int size : options.sizes)
                add(svg, QSize(size, size), options.antialias, folder + QString::number(size) + "/" + name);
        } else {
            const QSize natural = svg.defaultSize();
            if (natural.width() < 1 || natural.height() < 1) {
                std::fprintf(stderr, "SVG %s declares no size\n", qPrintable(arg));
                ++failures;
                continue;
            }
            add(svg, natural, options.antialias, folder + name);
            if (options.hidpi)
                add(svg, natural * 2, options.antialias, folder + name + "@2x");
        }
    }

    QString qrc;
    QTextStream out(&qrc);
    out << "<!DOCTYPE RCC><RCC version=\"1.0\">\n<qresource prefix=\"/\">\n";
    for (const QString& e : entries)
        out << "  " << e << "\n";
    out << "</qresource>\n</RCC>\n";
    out.flush();

    // The .qrc lies beside the images folder so the relative paths resolve.
    const QString relBase = QFileInfo(qrcPath).absoluteDir().relativeFilePath(outDir);
    qrc.replace(">images/", ">" + (relBase.isEmpty() || relBase == "." ? QString() : relBase + "/") + "images/");

    // A failed run leaves no .qrc behind, so the next build renders again
    // instead of taking an incomplete list for up to date.
    QFile file(qrcPath);
    if (failures > 0) {
        file.remove();
        return 1;
    }
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(qrc.toUtf8()) < 0) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(qrcPath));
        return 1;
    }
    return 0;
}
