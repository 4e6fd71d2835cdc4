#pragma once

#include <QColor>
#include <QWidget>

class QTimer;

// A busy indicator: a ring of rounded lines in which one line is drawn in
// full colour and the lines behind it fade; the bright line advances one step
// per timer tick, so the ring turns. Hidden and idle until start().
class WaitingSpinnerWidget : public QWidget
{
    Q_OBJECT

public:
    // A child widget of the parent.
    explicit WaitingSpinnerWidget(QWidget* parent = nullptr, bool centredOnParentArg = true,
                                  bool disablesParentArg = true);
    // A frameless, translucent dialog window with the given modality.
    WaitingSpinnerWidget(Qt::WindowModality modality, QWidget* parent = nullptr, bool centredOnParentArg = true,
                         bool disablesParentArg = true);

    QColor color() const { return spinnerColor; }
    double roundness() const { return lineRoundness; }
    double minimumTrailOpacity() const { return trailMinimumOpacity; }
    double trailFadePercentage() const { return trailFade; }
    double revolutionsPersSecond() const { return revolutions; }
    int numberOfLines() const { return lineCount; }
    int lineLength() const { return lineLengthPx; }
    int lineWidth() const { return lineWidthPx; }
    int innerRadius() const { return innerRadiusPx; }
    bool isSpinning() const { return spinning; }
    // The interval of the rotation timer, in milliseconds.
    int timerInterval() const;
    // The line drawn in full colour, 0 .. numberOfLines() - 1.
    int currentLineIndex() const { return currentLine; }

    void setColor(QColor colorArg);
    // Corner radius in percent of the half line size, clamped to 0 .. 100.
    void setRoundness(double roundnessArg);
    void setMinimumTrailOpacity(double percentArg);
    void setTrailFadePercentage(double percentArg);
    void setRevolutionsPerSecond(double revolutionsArg);
    void setNumberOfLines(int linesArg);
    void setLineLength(int lengthArg);
    void setLineWidth(int widthArg);
    void setInnerRadius(int radiusArg);

    // Steps from line i back to the bright line, wrapping around the ring.
    static int lineCountDistanceFromPrimary(int current, int primary, int totalNrOfLines);
    // The colour of a line countDistance steps behind the bright line.
    static QColor currentLineColor(int countDistance, int totalNrOfLines, double trailFadePerc, double minOpacity,
                                   QColor colorArg);

public slots:
    void start();
    void stop();
    void rotate();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void initialize();
    void updateSize();
    void updateTimer();
    void updatePosition();

    QColor spinnerColor = Qt::black;
    double lineRoundness = 100.0;
    double trailMinimumOpacity = 3.141592653589793;
    double trailFade = 80.0;
    double revolutions = 1.5707963267948966;
    int lineCount = 20;
    int lineLengthPx = 10;
    int lineWidthPx = 2;
    int innerRadiusPx = 10;
    QTimer* timer = nullptr;
    bool centredOnParent = true;
    bool disablesParent = true;
    int currentLine = 0;
    bool spinning = false;
};
