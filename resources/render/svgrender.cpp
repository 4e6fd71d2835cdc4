// Build-time renderer: turns the project's SVG pictures into the PNG files
// that the resource tree carries, and writes the .qrc that lists them.
//
//   velmora-svg-render <out-dir> <out.qrc> --sized a.svg b.svg --icons c.svg
//
// Sized pictures are rendered into every size folder ("images/sized/<N>/name"),
// icons once at 64 pixels wide ("images/icons/name").
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTextStream>
#include <cstdio>

namespace {

const int kSizes[] = {16, 32, 64, 128, 256, 512};

bool renderTo(QSvgRenderer& svg, const QSize& size, const QString& target)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    svg.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    painter.end();
    QDir().mkpath(QFileInfo(target).absolutePath());
    return image.save(target, "PNG");
}

QSize scaledToWidth(const QSize& natural, int width)
{
    if (natural.width() <= 0 || natural.height() <= 0)
        return QSize(width, width);
    return QSize(width, qMax(1, qRound(double(width) * natural.height() / natural.width())));
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: %s <out-dir> <out.qrc> --sized files... --icons files...\n", argv[0]);
        return 2;
    }
    const QString outDir = args.at(1);
    const QString qrcPath = args.at(2);

    QStringList entries;
    QString mode;
    int failures = 0;
    for (int i = 3; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        if (arg == "--sized" || arg == "--icons") {
            mode = arg;
            continue;
        }
        QSvgRenderer svg(arg);
        if (!svg.isValid()) {
            std::fprintf(stderr, "cannot read SVG %s\n", qPrintable(arg));
            ++failures;
            continue;
        }
        const QString name = QFileInfo(arg).completeBaseName();
        if (mode == "--sized") {
            for (int size : kSizes) {
                const QString rel = QString("images/sized/%1/%2.png").arg(size).arg(name);
                // Sized pictures are drawn on square canvases.
                if (!renderTo(svg, QSize(size, size), outDir + "/" + rel))
                    ++failures;
                entries << QString("<file alias=\"images/sized/%1/%2\">%3</file>").arg(size).arg(name, rel);
            }
        } else if (mode == "--icons") {
            const QString rel = QString("images/icons/%1.png").arg(name);
            if (!renderTo(svg, scaledToWidth(svg.defaultSize(), 64), outDir + "/" + rel))
                ++failures;
            entries << QString("<file alias=\"images/icons/%1\">%2</file>").arg(name, rel);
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

    QFile file(qrcPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(qrc.toUtf8()) < 0) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(qrcPath));
        return 1;
    }
    return failures == 0 ? 0 : 1;
}
