/*
 * Paints its icon at the widget's size in the current mode and state, centred. Only when that
 * gives nothing does it paint the pixmap that calculateDrawRect scaled from the source pixmap,
 * which is redone on each SetPixmap and resize. SetImageByResourcePrefix replaces the icon and
 * sets mode and state together, while SetMode and SetState repaint only on a change.
 */
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QRectF>
#include <QWidget>

// Shows a multi-size icon (or an aspect-scaled pixmap) centred in its area
// and emits clicked() when pressed, unless told to pass presses on.
class DrawWidget : public QWidget
{
    Q_OBJECT

public:
    explicit DrawWidget(QPixmap* pixmap = nullptr, QWidget* parent = nullptr);
    DrawWidget(QPixmap pixmap, QWidget* parent);

    QPixmap GetDrawPixmap(QSize size);
    void SetImageByResourcePrefix(QString prefix, QString name, QIcon::Mode mode, QIcon::State state);
    void SetImageByResourcePrefix(QString path, QIcon::Mode mode, QIcon::State state);
    void SetMode(QIcon::Mode mode);
    void SetState(QIcon::State state);
    void SetPixmap(QPixmap* pixmap);
    void SetPixmap(QPixmap pixmap);
    void calculateDrawRect();
    // Adds only the Normal, Off pixmap at the widget's current size to the existing icon, so the
    // widget should have its size first.
    void SetIcon(QIcon& icon);
    QIcon GetIcon() const { return icon; }
    void SetIgnoreMouseClicks(bool ignore) { ignoreClicks = ignore; }

    QRectF drawRect() const { return drawRectangle; }

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool ignoreClicks = false;
    QIcon::State state = QIcon::Off;
    QIcon::Mode mode = QIcon::Normal;
    QIcon icon;
    QPixmap sourcePixmap;
    QPixmap scaledPixmap;
    QRectF drawRectangle;
};
