#include "ui/common/elidinglabel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>

namespace {

const QChar kEllipsis(0x2026);

} // namespace

ElidingLabel::ElidingLabel(int maxLinesArg, QWidget* parent)
    : QLabel(parent)
    , lines(qMax(1, maxLinesArg))
{
    // The text is laid out here, line by line: never rich text, never
    // wrapped by QLabel itself (which would cut a long word on both sides).
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
}

QStringList ElidingLabel::layoutLines(int width, bool* elided) const
{
    if (elided)
        *elided = false;
    const QString whole = text().simplified();
    if (whole.isEmpty() || width <= 0)
        return {};
    const QFontMetrics metrics(font());
    QStringList out;
    QTextLayout layout(whole, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    while (out.size() < lines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (out.size() == lines - 1) {
            // The last line takes the rest of the text, cut at its end.
            const QString rest = whole.mid(line.textStart()).trimmed();
            const QString shown = metrics.elidedText(rest, Qt::ElideRight, width);
            if (shown != rest && elided)
                *elided = true;
            out << shown;
            break;
        }
        const QString part = whole.mid(line.textStart(), line.textLength()).trimmed();
        if (metrics.horizontalAdvance(part) > width) {
            // One word wider than the label: cut at its end.
            if (elided)
                *elided = true;
            out << metrics.elidedText(part, Qt::ElideRight, width);
        } else {
            out << part;
        }
    }
    layout.endLayout();
    return out;
}

QStringList ElidingLabel::shownLines() const
{
    return layoutLines(contentsRect().width() - 2 * margin(), nullptr);
}

bool ElidingLabel::isElided() const
{
    bool elided = false;
    layoutLines(contentsRect().width() - 2 * margin(), &elided);
    return elided;
}

void ElidingLabel::updateToolTip()
{
    // The whole text on hover while it is cut.
    const QString tip = isElided() ? text() : QString();
    if (toolTip() != tip)
        setToolTip(tip);
}

int ElidingLabel::FittingWidth(const QString& text, const QFontMetrics& metrics, int maxLines)
{
    const QString whole = text.simplified();
    const QStringList words = whole.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return 0;
    int widest = 0;
    for (const QString& word : words)
        widest = qMax(widest, metrics.horizontalAdvance(word));
    // Whether breaking between words, as early as needed, takes at most
    // maxLines lines; lines are measured whole, as they are drawn.
    auto fits = [&](int width) {
        int lines = 1;
        QString line;
        for (const QString& word : words) {
            const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
            if (line.isEmpty() || metrics.horizontalAdvance(longer) <= width) {
                line = longer;
            } else {
                ++lines;
                line = word;
            }
        }
        return lines <= qMax(1, maxLines);
    };
    int low = widest;
    int high = qMax(widest, metrics.horizontalAdvance(whole));
    while (low < high) {
        const int middle = (low + high) / 2;
        if (fits(middle))
            high = middle;
        else
            low = middle + 1;
    }
    // One pixel for rounding between the measure and the drawing.
    return low + 1;
}

QSize ElidingLabel::sizeHint() const
{
    const QFontMetrics metrics(font());
    const QMargins frame = contentsMargins();
    // The narrowest width that shows the whole text on its lines; a layout
    // with room to spare gives it more, and the lines join again.
    const int textWidth = FittingWidth(text(), metrics, lines);
    const int neededLines = text().isEmpty() ? 1 : lines;
    return QSize(textWidth + 2 * margin() + frame.left() + frame.right() + 1,
                 neededLines * metrics.lineSpacing() + 2 * margin() + frame.top() + frame.bottom());
}

QSize ElidingLabel::minimumSizeHint() const
{
    const QFontMetrics metrics(font());
    const QMargins frame = contentsMargins();
    // Room for a letter and the ellipsis: the label gives way first.
    const int shortest = qMin(metrics.horizontalAdvance(text().simplified()),
                              metrics.horizontalAdvance(QStringLiteral("W") + kEllipsis));
    return QSize(shortest + 2 * margin() + frame.left() + frame.right() + 1,
                 metrics.lineSpacing() + 2 * margin() + frame.top() + frame.bottom());
}

bool ElidingLabel::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::PolishRequest:
        updateGeometry();
        break;
    default:
        break;
    }
    return QLabel::event(event);
}

void ElidingLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    updateToolTip();
}

void ElidingLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    drawFrame(&painter);
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    bool elided = false;
    const QStringList shown = layoutLines(area.width(), &elided);
    if (shown.isEmpty())
        return;
    const QFontMetrics metrics(font());
    const int lineHeight = metrics.lineSpacing();
    const int total = lineHeight * shown.size();
    int top = area.top();
    if (alignment() & Qt::AlignVCenter)
        top += (area.height() - total) / 2;
    else if (alignment() & Qt::AlignBottom)
        top += area.height() - total;
    const int horizontal = int(alignment() & Qt::AlignHorizontal_Mask);
    for (const QString& line : shown) {
        style()->drawItemText(&painter, QRect(area.left(), top, area.width(), lineHeight),
                              horizontal | Qt::AlignVCenter, palette(), isEnabled(), line, foregroundRole());
        top += lineHeight;
    }
    // Text set since the last resize may be cut now.
    const QString tip = elided ? text() : QString();
    if (toolTip() != tip)
        setToolTip(tip);
}
