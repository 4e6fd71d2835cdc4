#pragma once

#include <QFontMetrics>
#include <QLabel>

// A plain-text label that never cuts its text on both sides: the text is
// wrapped at word boundaries over at most maxLines lines, and what does not
// fit is cut at the end of the last line with "…". A word wider than the
// label is cut the same way, never in the middle of the widget. The whole
// text stays the label's text(), and shows as the tool tip while it is cut.
//
// The label asks for the narrowest width that shows its whole text on its
// lines and can shrink to a few characters, so that the layout around it
// shrinks it before anything else.
class ElidingLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ElidingLabel(int maxLinesArg = 1, QWidget* parent = nullptr);

    int maxLines() const { return lines; }
    // Whether the text was cut at the last paint (or layout).
    bool isElided() const;
    // The lines shown at the current width, the last one cut where needed.
    QStringList shownLines() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The narrowest width at which the text shows whole on at most maxLines
    // lines broken between words (the widest word at least), in the font of
    // the metrics; 0 for an empty text.
    static int FittingWidth(const QString& text, const QFontMetrics& metrics, int maxLines);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QStringList layoutLines(int width, bool* elided) const;
    // The whole text as the tool tip while it is cut, none otherwise.
    void updateToolTip();

    int lines = 1;
};
