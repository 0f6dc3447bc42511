/*
 * Draws a text of digits, minus signs, spaces, points and colons as seven-segment LED figures.
 * Setters store a geometry, colour or text value and call DrawDigits, which resizes the widget to
 * its text when AutoSize is on, tells layouts the size hint changed and schedules a paint. Each
 * paint rebuilds the whole picture: SplitCells turns the text into cells, CalcSegments places ten
 * polygons per cell, and RenderPicture fills the unlit ones in the dark colour and the lit ones in
 * the light colour. Left-button releases and double clicks become the Click and DblClick signals.
 */
#include "device/ui/LEDFontNum.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QSizePolicy>

#include <vector>

namespace {

// Lit figures of each digit, figure numbers as characters.
const char* const DigitFigures[10] = {"012345", "12",     "01643", "01623",   "5612",
                                      "05623",  "054326", "012",   "0123456", "650123"};
// Figures 0-5 run clockwise from the top bar (1 and 2 on the right, 3 at the bottom, 4 and 5 on
// the left) and 6 is the middle bar, so in DigitFigures "1" lights figures 1 and 2, the two right
// bars.
const char* const AllSegments = "0123456";
const int MinusFigure = 6;
const int PointFigure = 7;
const int UpperColonFigure = 8;
const int LowerColonFigure = 9;

// One character cell of the text: the character and the points and colons written after it.
struct TCell
{
    QChar Char;
    bool Point = false;
    bool Colon = false;
};

// A point or colon belongs to the character in front of it; one at the very start belongs to
// none and is not drawn.
std::vector<TCell> SplitCells(const QString& text)
{
    std::vector<TCell> cells;
    for (const QChar c : text) {
        // In "1.:2" both marks go to the "1" cell; a second point on the same cell only sets its
        // flag again.
        if (c == QLatin1Char('.') || c == QLatin1Char(':')) {
            if (!cells.empty())
                (c == QLatin1Char('.') ? cells.back().Point : cells.back().Colon) = true;
        } else {
            cells.push_back(TCell{c});
        }
    }
    return cells;
}

// Counts exactly the cells SplitCells makes, since both skip every point and colon, without
// building them.
int CountCells(const QString& text)
{
    int n = 0;
    for (const QChar c : text)
        if (c != QLatin1Char('.') && c != QLatin1Char(':'))
            ++n;
    return n;
}

} // namespace

TLEDFontNum::TLEDFontNum(QWidget* AOwner) : QWidget(AOwner)
{
    // The opaque-paint attribute lets Qt skip erasing the background, because each paint covers
    // the whole widget with a background-filled picture.
    resize(47, 38);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

TLEDFontNum::~TLEDFontNum() = default;

void TLEDFontNum::SetOffSetX(int value)
{
    if (value != FOffsetX) {
        FOffsetX = value;
        Repaint();
    }
}

void TLEDFontNum::SetOffSetY(int value)
{
    if (value != FOffsetY) {
        FOffsetY = value;
        Repaint();
    }
}

void TLEDFontNum::SetWordWidth(int value)
{
    // A width must exceed two strokes, so the left and right bars cannot overlap.
    if (value != FWordWidth && 2 * FThick < value) {
        FWordWidth = value;
        Repaint();
    }
}

void TLEDFontNum::SetWordHeight(int value)
{
    // The height must be at least four strokes minus one; an even height is raised to the next odd
    // one (20 becomes 21).
    if (value != FWordHeight && value > 4 * FThick - 1) {
        FWordHeight = value % 2 != 0 ? value : value + 1;
        Repaint();
    }
}

void TLEDFontNum::SetThick(int value)
{
    // A stroke is taken only if two fit across the width and four, less one pixel, fit down the
    // height with an even remainder: height 21 and width 15 accept thick 3 (6 < 15, 11 < 21, 21 -
    // 12 + 1 = 10).
    if (value != FThick && 2 * value < FWordWidth && 4 * value - 1 < FWordHeight
        && (FWordHeight - 4 * value + 1) % 2 == 0) {
        FThick = value;
        Repaint();
    }
}

void TLEDFontNum::SetSpace(int value)
{
    if (value != FSpace) {
        FSpace = value;
        Repaint();
    }
}

void TLEDFontNum::SetText(const QString& value)
{
    if (value != FText) {
        FText = value;
        DrawDigits();
    }
}

void TLEDFontNum::SetBGColor(const QColor& value)
{
    if (value != FBGColor) {
        FBGColor = value;
        Repaint();
    }
}

void TLEDFontNum::SetLightColor(const QColor& value)
{
    if (value != FLightColor) {
        FLightColor = value;
        Repaint();
    }
}

void TLEDFontNum::SetDarkColor(const QColor& value)
{
    if (value != FDarkColor) {
        FDarkColor = value;
        Repaint();
    }
}

void TLEDFontNum::SetAutoSize(bool value)
{
    if (value == FAutoSize)
        return;
    FAutoSize = value;
    // With AutoSize the widget is fixed at its text size; without it layouts may stretch it, and
    // the figures still draw from the top-left at the same scale.
    const QSizePolicy::Policy policy = value ? QSizePolicy::Fixed : QSizePolicy::Preferred;
    setSizePolicy(policy, policy);
    if (value && width() != TextWidth(CellCount()))
        resize(TextWidth(CellCount()), FWordHeight + 2 * FOffsetY);
    updateGeometry();
}

void TLEDFontNum::SetDrawDarkColor(bool value)
{
    if (value != FDrawDarkColor) {
        FDrawDarkColor = value;
        DrawDigits();
    }
}

void TLEDFontNum::SetDimmed(bool value)
{
    if (value != FDimmed) {
        FDimmed = value;
        DrawDigits();
    }
}

QColor TLEDFontNum::DimmedColor() const
{
    // Per channel, halfway between the light and background colours with integer division: light
    // (255, 0, 0) on black gives (127, 0, 0).
    return QColor((FLightColor.red() + FBGColor.red()) / 2, (FLightColor.green() + FBGColor.green()) / 2,
                  (FLightColor.blue() + FBGColor.blue()) / 2);
}

int TLEDFontNum::TextWidth(int cells) const
{
    // Cells plus the gaps between them plus a margin on each side: 2 cells of width 15 with space
    // 4 and offset 3 give 4 + 30 + 6 = 40 pixels; zero cells give twice the offset minus the
    // space.
    return FSpace * (cells - 1) + FWordWidth * cells + 2 * FOffsetX;
}

int TLEDFontNum::CellCount() const
{
    return CountCells(FText);
}

QSize TLEDFontNum::sizeHint() const
{
    return QSize(TextWidth(CellCount()), FWordHeight + 2 * FOffsetY);
}

void TLEDFontNum::FitSize()
{
    // Without AutoSize the widget keeps whatever size its owner or layout gives it; a refit also
    // resets the height to the figures plus both vertical offsets.
    if (!FAutoSize)
        return;
    const int wt = TextWidth(CellCount());
    // A width one pixel wider than the text also counts as fitting (the initial 47 pixels
    // for "00" stay so).
    if (width() != wt + 1)
        resize(wt, FWordHeight + 2 * FOffsetY);
}

void TLEDFontNum::DrawDigits()
{
    FitSize();
    // updateGeometry makes layouts read the new sizeHint; update only schedules a paint, so
    // several changes in a row draw once.
    updateGeometry();
    update();
}

void TLEDFontNum::Repaint()
{
    // The geometry or colours changed: the size follows the text on the next drawing.
    DrawDigits();
}

TLEDFontNum::TFigures TLEDFontNum::CalcSegments(int originX, int originY) const
{
    const int X = originX;
    const int Y = originY;
    const int W = FWordWidth;
    const int H = FWordHeight;
    const int T = FThick;
    // For H 21 and T 3, half is 10, M is Y + 11 (the row the middle bar is built around), and Q
    // and R, the tops of the upper and lower colon dots, are Y + 4 and Y + 14.
    const int half = (H - 1) / 2;
    const int M = Y + (H + 1) / 2;
    const int Q = Y + (H + 1) / 4 - 1;
    const int R = Y + (H + 1) / 2 + (T - 1) / 2 + (H + 1) / 4 - T;

    TFigures d;
    d[0] = QPolygon({{X + 2, Y}, {X + T + 1, Y + T - 1}, {X + W - 2 * T - 2, Y + T - 1}, {X + W - T - 3, Y}});
    d[1] = QPolygon(
        {{X + W - T - 1, Y + 1}, {X + W - 2 * T, Y + T}, {X + W - 2 * T, Y + half - T}, {X + W - T - 1, Y + half - 1}});
    d[2] = QPolygon({{X + W - T - 1, Y + half + 1},
                     {X + W - 2 * T, Y + half + T},
                     {X + W - 2 * T, Y + H - T - 1},
                     {X + W - T - 1, Y + H - 2}});
    d[3] = QPolygon(
        {{X + W - T - 3, Y + H - 1}, {X + W - 2 * T - 2, Y + H - T}, {X + T + 1, Y + H - T}, {X + 2, Y + H - 1}});
    d[4] = QPolygon({{X, Y + H - 2}, {X + T - 1, Y + H - T - 1}, {X + T - 1, Y + half + T}, {X, Y + half + 1}});
    d[5] = QPolygon({{X, Y + half - 1}, {X + T - 1, Y + half - T}, {X + T - 1, Y + T}, {X, Y + 1}});
    // With a one-pixel stroke the general hexagon would turn upside down (its top row M - T + 1
    // lies below its bottom row M + T - 3), so here all six corners sit on row M - 1 and the
    // outline alone draws a one-pixel line.
    if (T == 1) {
        d[6] = QPolygon({{X + T + 1, M - T},
                         {X + 2, M - 1},
                         {X + T + 1, M + T - 2},
                         {X + W - 2 * T - 2, M + T - 2},
                         {X + W - T - 3, M - 1},
                         {X + W - 2 * T - 2, M - T}});
    } else {
        d[6] = QPolygon({{X + T, M - T + 1},
                         {X + 2, M - 1},
                         {X + T, M + T - 3},
                         {X + W - 2 * T - 1, M + T - 3},
                         {X + W - T - 3, M - 1},
                         {X + W - 2 * T - 1, M - T + 1}});
    }
    // The point and both colon dots are squares at the cell's right edge reaching to X + W + 1,
    // past the cell's width into the space after it.
    d[7] = QPolygon({{X + W - T + 1, Y + H - T}, {X + W - T + 1, Y + H}, {X + W + 1, Y + H}, {X + W + 1, Y + H - T}});
    d[8] = QPolygon({{X + W - T + 1, Q}, {X + W + 1, Q}, {X + W + 1, Q + T}, {X + W - T + 1, Q + T}});
    d[9] = QPolygon({{X + W - T + 1, R}, {X + W + 1, R}, {X + W + 1, R + T}, {X + W - T + 1, R + T}});
    return d;
}

QImage TLEDFontNum::RenderPicture(qreal ratio) const
{
    // At ratio 2 a 47 by 38 widget renders 94 by 76 pixels; setDevicePixelRatio lets the painter
    // keep drawing in widget coordinates.
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    // expandedTo keeps the image at least 1 by 1, so a widget of zero size still gives the painter
    // a valid image.
    QImage picture(pixels.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    picture.setDevicePixelRatio(ratio);
    picture.fill(FBGColor);

    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing, false);
    // A figure covers the pixels inside its polygon and those its outline runs through. The
    // corners name pixels, so the polygon runs through the pixel centres; an outline a hair
    // under one pixel wide then takes the pixels it passes and none beside them, and at a higher
    // ratio the figure covers the same area of the widget in finer pixels.
    painter.translate(0.5, 0.5);
    QPainterPathStroker outline;
    outline.setWidth(0.98);
    outline.setCapStyle(Qt::RoundCap);
    outline.setJoinStyle(Qt::RoundJoin);
    auto fill = [&painter, &outline](const QPolygon& figure, const QColor& color) {
        QPainterPath shape;
        shape.addPolygon(QPolygonF(figure));
        shape.closeSubpath();
        shape.setFillRule(Qt::WindingFill);
        painter.fillPath(shape, color);
        painter.fillPath(outline.createStroke(shape), color);
    };

    const std::vector<TCell> cells = SplitCells(FText);
    int originX = 0;
    int originY = 0;
    for (std::size_t k = 0; k < cells.size(); ++k) {
        // The first cell starts at the offsets; each later one moves right by a cell width plus
        // the space, so cell k starts at offsetX + k * (width + space).
        if (k == 0) {
            originX += FOffsetX;
            originY += FOffsetY;
        } else {
            originX += FWordWidth + FSpace;
        }
        const TFigures d = CalcSegments(originX, originY);
        // Unlit figures are drawn only when they differ from the background and DrawDarkColor is
        // set; all ten go down dark first and the lit ones are painted over them.
        if (FDarkColor != FBGColor && FDrawDarkColor) {
            for (const char* f = AllSegments; *f != '\0'; ++f)
                fill(d[*f - '0'], FDarkColor);
            fill(d[PointFigure], FDarkColor);
            fill(d[UpperColonFigure], FDarkColor);
            fill(d[LowerColonFigure], FDarkColor);
        }
        const QChar c = cells[k].Char;
        // A space, or a light colour equal to the background, leaves only the dark figures;
        // characters other than digits and "-" light nothing either, and points or colons after
        // them stay unlit.
        if (c == QLatin1Char(' ') || FLightColor == FBGColor)
            continue;
        const QColor lit = FDimmed ? DimmedColor() : FLightColor;
        if (c == QLatin1Char('-')) {
            fill(d[MinusFigure], lit);
        } else if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            for (const char* f = DigitFigures[c.unicode() - '0']; *f != '\0'; ++f)
                fill(d[*f - '0'], lit);
            if (cells[k].Point)
                fill(d[PointFigure], lit);
            if (cells[k].Colon) {
                fill(d[UpperColonFigure], lit);
                fill(d[LowerColonFigure], lit);
            }
        }
    }
    return picture;
}

void TLEDFontNum::paintEvent(QPaintEvent*)
{
    // No picture is kept between paints: every paint renders the whole text anew at the screen's
    // current pixel ratio.
    const QImage picture = RenderPicture(devicePixelRatioF());
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), picture);
}

void TLEDFontNum::mouseReleaseEvent(QMouseEvent* event)
{
    // A press dragged off the widget before its release gives no Click; the event still goes on to
    // QWidget.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit Click();
    QWidget::mouseReleaseEvent(event);
}

void TLEDFontNum::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The releases of a double click still reach mouseReleaseEvent, so handlers see Click signals
    // alongside DblClick.
    if (event->button() == Qt::LeftButton)
        emit DblClick();
    QWidget::mouseDoubleClickEvent(event);
}
