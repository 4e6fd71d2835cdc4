#pragma once

#include <QPixmap>
#include <QRect>
#include <QWidget>

// A painted button: a pixmap, an optional caption below it, a second pixmap
// while it has the keyboard focus, and the layout index that the receiver of
// clicked() reads from the sender.
class LayoutSelectionButton : public QWidget
{
    Q_OBJECT

public:
    LayoutSelectionButton(QString captionArg, QPixmap normalArg, QPixmap focusedArg, int layoutIndexArg,
                          QWidget* parent = nullptr);

    int getLayoutIndex() const { return layoutIndex; }
    QRect getPixmapRect() const { return pixmapRect; }
    QRect getTextRect() const { return textRect; }

    QSize sizeHint() const override;

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int layoutIndex = 0;
    QRect textRect;
    QRect pixmapRect;
    QString caption;
    QPixmap pixmapNormal;
    QPixmap pixmapFocused;
};
