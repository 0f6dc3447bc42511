#pragma once

#include <QColor>
#include <QImage>
#include <QPolygon>
#include <QString>
#include <QWidget>

#include <array>

// A seven-segment LED numeral display. It shows a text of digits, with a decimal point or a
// colon attached to the digit in front of it, and a minus sign; spaces and other characters
// light nothing. Unlit segments can be drawn in a dark colour. Everything is drawn into an
// off-screen picture at the screen's device pixel ratio, which is then copied to the widget.
//
// Geometry in pixels: the first cell starts at (OffSetX, OffSetY); each cell is WordWidth x
// WordHeight with Space between cells; segments are Thick wide. With AutoSize the widget
// takes the size of its text.
class TLEDFontNum : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int OffSetX READ OffSetX WRITE SetOffSetX)
    Q_PROPERTY(int OffSetY READ OffSetY WRITE SetOffSetY)
    Q_PROPERTY(int WordWidth READ WordWidth WRITE SetWordWidth)
    Q_PROPERTY(int WordHeight READ WordHeight WRITE SetWordHeight)
    Q_PROPERTY(int Thick READ Thick WRITE SetThick)
    Q_PROPERTY(int Space READ Space WRITE SetSpace)
    Q_PROPERTY(QString Text READ Text WRITE SetText)
    Q_PROPERTY(QColor BGColor READ BGColor WRITE SetBGColor)
    Q_PROPERTY(QColor LightColor READ LightColor WRITE SetLightColor)
    Q_PROPERTY(QColor DarkColor READ DarkColor WRITE SetDarkColor)
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)
    Q_PROPERTY(bool DrawDarkColor READ DrawDarkColor WRITE SetDrawDarkColor)
    Q_PROPERTY(bool Dimmed READ Dimmed WRITE SetDimmed)

public:
    explicit TLEDFontNum(QWidget* AOwner = nullptr);
    ~TLEDFontNum() override;

    int OffSetX() const { return FOffsetX; }
    void SetOffSetX(int value);
    int OffSetY() const { return FOffsetY; }
    void SetOffSetY(int value);
    // Width of one character cell. Kept only when more than twice Thick.
    int WordWidth() const { return FWordWidth; }
    void SetWordWidth(int value);
    // Height of one character cell, always odd: an even value is stored one higher. Kept only
    // when above 4 x Thick - 1.
    int WordHeight() const { return FWordHeight; }
    void SetWordHeight(int value);
    // Segment thickness. Ignored unless 2 x value < WordWidth and 4 x value - 1 < WordHeight.
    int Thick() const { return FThick; }
    void SetThick(int value);
    // Gap between two cells.
    int Space() const { return FSpace; }
    void SetSpace(int value);
    QString Text() const { return FText; }
    void SetText(const QString& value);
    QColor BGColor() const { return FBGColor; }
    void SetBGColor(const QColor& value);
    QColor LightColor() const { return FLightColor; }
    void SetLightColor(const QColor& value);
    QColor DarkColor() const { return FDarkColor; }
    void SetDarkColor(const QColor& value);
    // The widget sizes itself to its text: Space x (n - 1) + WordWidth x n + 2 x OffSetX wide,
    // WordHeight + 2 x OffSetY high, for n character cells.
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool value);
    // Unlit segments, points and colon dots are drawn in DarkColor (unless that is BGColor).
    bool DrawDarkColor() const { return FDrawDarkColor; }
    void SetDrawDarkColor(bool value);

    // The text is no longer current (the instrument behind it went away): lit figures are
    // drawn in DimmedColor() until it is set false again.
    bool Dimmed() const { return FDimmed; }
    void SetDimmed(bool value);
    // The colour of lit figures while dimmed: halfway from LightColor to BGColor.
    QColor DimmedColor() const;

    // The picture of the current text at the widget's size, drawn at the given device pixel
    // ratio (the result carries that ratio).
    QImage RenderPicture(qreal ratio) const;

    QSize sizeHint() const override;

signals:
    void Click();
    void DblClick();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    // Figures of a cell: 0 top, 1 upper right, 2 lower right, 3 bottom, 4 lower left, 5 upper
    // left, 6 middle, 7 decimal point, 8 upper and 9 lower colon dot.
    using TFigures = std::array<QPolygon, 10>;

    // Fits the size to the text (AutoSize) and has the text drawn again.
    void DrawDigits();
    // The figures of the cell whose top-left corner is (originX, originY).
    TFigures CalcSegments(int originX, int originY) const;
    // Width of the text's cells with their margins, for n cells.
    int TextWidth(int cells) const;
    int CellCount() const;
    // Fits the size to the text when AutoSize is on and the width is neither the text's width
    // nor one pixel more.
    void FitSize();
    void Repaint();

    bool FAutoSize = true;
    int FOffsetX = 4;
    int FWordWidth = 17;
    int FOffsetY = 4;
    int FSpace = 4;
    int FWordHeight = 29;
    int FThick = 3;
    QString FText = QStringLiteral("00");
    QColor FLightColor = QColor(247, 255, 0);
    QColor FBGColor = QColor(74, 66, 74);
    QColor FDarkColor = QColor(99, 99, 99);
    bool FDrawDarkColor = false;
    bool FDimmed = false;
};
