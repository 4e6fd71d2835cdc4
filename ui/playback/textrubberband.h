#pragma once

#include <QColor>
#include <QFont>
#include <QRubberBand>
#include <QString>

// The timeline's hover read-out: a rubber band that paints a centred text.
// The timeline writes font and textColor directly and places the band.
class TextRubberBand : public QRubberBand
{
public:
    TextRubberBand(QRubberBand::Shape shape, QWidget* parent);

    void SetText(QString textArg);
    QString GetText() const { return text; }

    QFont font;
    QColor fillColor;
    QColor textColor;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text;
};
