#pragma once

#include <QHash>
#include <QIconEngine>
#include <QPixmap>
#include <QSize>
#include <QVector>

// An icon engine over picture files that reads a file only when a pixmap of
// its size is first asked for: adding a file reads its header (the size)
// and nothing more. A multi-size picture (16 to 1024 pixels) otherwise costs
// the decoding of every size whenever an icon is built, while a widget shows
// one or two of them.
//
// It picks and scales pictures as Qt's own engine for files does: of the
// pictures for the mode and state (else for the normal mode, else the other
// state), the smallest that covers the size asked for, else the largest,
// scaled down smoothly, keeping its aspect, when it is larger. Disabled
// pixmaps without a picture of their own come from the style.
//
// Pictures and scaled pixmaps are kept by the engine; copies of a QIcon
// share the engine, clones share the pictures already read.
class LazyIconEngine : public QIconEngine
{
public:
    LazyIconEngine() = default;

    // An icon of the files that exist, each for the mode and state; files
    // that cannot be read are left out (the icon is null without any).
    static QIcon fromFiles(const QStringList& files, QIcon::Mode mode = QIcon::Normal,
                           QIcon::State state = QIcon::Off);

    void addFile(const QString& fileName, const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    void addPixmap(const QPixmap& pixmap, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QList<QSize> availableSizes(QIcon::Mode mode = QIcon::Normal, QIcon::State state = QIcon::Off) const override;
    QIconEngine* clone() const override;
    QString key() const override;
    void virtual_hook(int id, void* data) override;

    // Pictures read from their files so far (for tests and benchmarks).
    int picturesRead() const;

private:
    struct Entry
    {
        QString fileName; // empty for an added pixmap
        QSize size;
        QIcon::Mode mode = QIcon::Normal;
        QIcon::State state = QIcon::Off;
        QPixmap pixmap; // read on first use
    };

    Entry* bestMatch(const QSize& size, QIcon::Mode mode, QIcon::State state);
    const QPixmap& pictureOf(Entry& entry);

    QVector<Entry> entries;
    // Scaled pixmaps already made, by size, mode and state.
    QHash<QString, QPixmap> scaled;
};
