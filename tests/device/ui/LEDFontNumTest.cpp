#include "device/ui/LEDFontNum.h"

#include <QDir>
#include <QImage>
#include <QSet>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// One probe point inside each figure of a cell: the middle of each segment's band, the centre
// of the point and of the two colon dots. Computed from the cell's geometry.
std::vector<QPoint> FigureProbes(const TLEDFontNum& led, int cell)
{
    const int W = led.WordWidth();
    const int H = led.WordHeight();
    const int T = led.Thick();
    const int X = led.OffSetX() + cell * (W + led.Space());
    const int Y = led.OffSetY();
    const int midX = X + (W - T) / 2;
    const int rightX = X + W - T - 1 - T / 2;
    const int leftX = X + T / 2;
    const int upperY = Y + H / 4;
    const int lowerY = Y + 3 * H / 4;
    const int dotX = X + W - T / 2;
    return {
        {midX, Y + T / 2},                   // 0 top
        {rightX, upperY},                    // 1 upper right
        {rightX, lowerY},                    // 2 lower right
        {midX, Y + H - 1 - T / 2},           // 3 bottom
        {leftX, lowerY},                     // 4 lower left
        {leftX, upperY},                     // 5 upper left
        {midX, Y + H / 2},                   // 6 middle
        {dotX, Y + H - T / 2},               // 7 point
        {dotX, Y + (H + 1) / 4 - 1 + T / 2}, // 8 upper colon dot
        {dotX, lowerY},                      // 9 lower colon dot
    };
}

// The figures of a cell painted in color, as a text of figure numbers ("0123456" for an 8).
QString FiguresIn(const QImage& image, const TLEDFontNum& led, int cell, const QColor& color)
{
    QString figures;
    const std::vector<QPoint> probes = FigureProbes(led, cell);
    for (int f = 0; f < static_cast<int>(probes.size()); ++f)
        if (image.pixelColor(probes[f]) == color)
            figures += QChar('0' + f);
    return figures;
}

QImage Painted(TLEDFontNum& led)
{
    return led.grab().toImage();
}

// Every colour that occurs in the image.
QSet<QRgb> ColorsOf(const QImage& image)
{
    QSet<QRgb> colors;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            colors.insert(image.pixel(x, y) | 0xff000000u);
    return colors;
}

struct TLitCase
{
    const char* Text;
    std::vector<const char*> Cells; // lit figures of each cell
};

class LEDLitFigures : public testing::TestWithParam<TLitCase>
{};

} // namespace

TEST_P(LEDLitFigures, LightsTheFiguresOfEachCell)
{
    const TLitCase& c = GetParam();
    TLEDFontNum led;
    led.SetText(QString::fromUtf8(c.Text));
    const QImage image = Painted(led);
    const int cells = static_cast<int>(c.Cells.size());
    ASSERT_EQ(led.width(), led.OffSetX() * 2 + cells * led.WordWidth() + (cells - 1) * led.Space());
    for (int k = 0; k < cells; ++k)
        EXPECT_EQ(FiguresIn(image, led, k, led.LightColor()), QString::fromLatin1(c.Cells[k]))
            << "cell " << k << " of " << c.Text;
    // No unlit segment is drawn by default.
    EXPECT_FALSE(ColorsOf(image).contains(led.DarkColor().rgb()));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, LEDLitFigures,
    testing::Values(TLitCase{"23.5", {"01346", "012367", "02356"}}, TLitCase{"-4.0", {"6", "12567", "012345"}},
                    TLitCase{"123 456,00",
                             {"12", "01346", "01236", "", "1256", "02356", "023456", "", "012345", "012345"}},
                    TLitCase{".5", {"02356"}}, TLitCase{"5:", {"0235689"}}, TLitCase{"8.:", {"0123456789"}},
                    TLitCase{"0123456789",
                             {"012345", "12", "01346", "01236", "1256", "02356", "023456", "012", "0123456", "012356"}},
                    TLitCase{"1.2:3", {"127", "0134689", "01236"}},
                    // A point after a colon still belongs to the digit in front of it.
                    TLitCase{"1:2.3", {"1289", "013467", "01236"}}, TLitCase{"-.x5", {"6", "", "02356"}}));

TEST(LEDFontNum, InitialValues)
{
    TLEDFontNum led;
    EXPECT_EQ(led.size(), QSize(47, 38));
    EXPECT_EQ(led.Text(), QStringLiteral("00"));
    EXPECT_EQ(led.OffSetX(), 4);
    EXPECT_EQ(led.OffSetY(), 4);
    EXPECT_EQ(led.WordWidth(), 17);
    EXPECT_EQ(led.WordHeight(), 29);
    EXPECT_EQ(led.Thick(), 3);
    EXPECT_EQ(led.Space(), 4);
    EXPECT_EQ(led.BGColor(), QColor(74, 66, 74));
    EXPECT_EQ(led.LightColor(), QColor(247, 255, 0));
    EXPECT_EQ(led.DarkColor(), QColor(99, 99, 99));
    EXPECT_TRUE(led.AutoSize());
    EXPECT_FALSE(led.DrawDarkColor());
    // The property names the language files and the form designer use.
    EXPECT_EQ(led.property("WordHeight").toInt(), 29);
    EXPECT_TRUE(led.setProperty("Text", QStringLiteral("7")));
    EXPECT_EQ(led.Text(), QStringLiteral("7"));
}

TEST(LEDFontNum, AutoSizeFitsTheText)
{
    TLEDFontNum led;
    led.SetText(QStringLiteral("23.5"));
    EXPECT_EQ(led.size(), QSize(67, 37));
    EXPECT_EQ(led.sizeHint(), QSize(67, 37));
    led.SetText(QStringLiteral("-123.4"));
    EXPECT_EQ(led.size(), QSize(4 * 4 + 17 * 5 + 8, 37));
}

TEST(LEDFontNum, AutoSizeKeepsAWidthOnePixelWider)
{
    TLEDFontNum led;
    // The initial 47 pixels are one more than "00" needs: the size stays.
    led.SetDrawDarkColor(true);
    EXPECT_EQ(led.size(), QSize(47, 38));
    led.resize(68, 50);
    led.SetText(QStringLiteral("23.5"));
    EXPECT_EQ(led.size(), QSize(68, 50));
    // Switching AutoSize on compares with the text's own width.
    led.SetAutoSize(false);
    led.SetAutoSize(true);
    EXPECT_EQ(led.size(), QSize(67, 37));
}

TEST(LEDFontNum, WithoutAutoSizeTheSizeStays)
{
    TLEDFontNum led;
    led.SetAutoSize(false);
    led.resize(200, 60);
    led.SetText(QStringLiteral("23.5"));
    EXPECT_EQ(led.size(), QSize(200, 60));
}

TEST(LEDFontNum, GeometrySettersKeepTheirGuards)
{
    TLEDFontNum led;
    led.SetWordWidth(28);
    led.SetWordHeight(48);
    led.SetThick(6);
    EXPECT_EQ(led.WordWidth(), 28);
    EXPECT_EQ(led.WordHeight(), 49);
    EXPECT_EQ(led.Thick(), 6);

    TLEDFontNum fresh;
    fresh.SetThick(9); // 18 is not below the width 17
    EXPECT_EQ(fresh.Thick(), 3);
    fresh.SetThick(8); // width allows it, but 31 is not below the height 29
    EXPECT_EQ(fresh.Thick(), 3);
    fresh.SetWordWidth(6); // not more than twice the thickness
    EXPECT_EQ(fresh.WordWidth(), 17);
    fresh.SetWordHeight(11); // not above 4 x 3 - 1
    EXPECT_EQ(fresh.WordHeight(), 29);
    fresh.SetWordHeight(12);
    EXPECT_EQ(fresh.WordHeight(), 13);
}

TEST(LEDFontNum, OtherGeometriesDrawEveryFigure)
{
    // A large cell and the thinnest segments (the middle figure has its own shape at 1).
    TLEDFontNum large;
    large.SetWordWidth(28);
    large.SetWordHeight(48);
    large.SetThick(6);
    large.SetText(QStringLiteral("8.:"));
    EXPECT_EQ(FiguresIn(Painted(large), large, 0, large.LightColor()), QStringLiteral("0123456789"));

    TLEDFontNum thin;
    thin.SetThick(1);
    for (const char* text : {"8.:", "-"}) {
        thin.SetText(QString::fromLatin1(text));
        const QString expected = QString::fromLatin1(text) == QStringLiteral("-") ? "6" : "0123456789";
        EXPECT_EQ(FiguresIn(Painted(thin), thin, 0, thin.LightColor()), expected) << text;
    }
    // At thickness 1 the middle bar is one pixel high.
    const QImage minus = Painted(thin);
    const int midX = thin.OffSetX() + thin.WordWidth() / 2;
    const int midY = thin.OffSetY() + thin.WordHeight() / 2;
    EXPECT_EQ(minus.pixelColor(midX, midY), thin.LightColor());
    EXPECT_EQ(minus.pixelColor(midX, midY - 1), thin.BGColor());
    EXPECT_EQ(minus.pixelColor(midX, midY + 1), thin.BGColor());
}

TEST(LEDFontNum, SegmentsLeaveTheirWindowsOpen)
{
    TLEDFontNum led;
    led.SetText(QStringLiteral("8"));
    const QImage image = Painted(led);
    const int X = led.OffSetX();
    const int Y = led.OffSetY();
    // Inside the upper and lower loop of the 8, and the gap between cell and point.
    EXPECT_EQ(image.pixelColor(X + 7, Y + 7), led.BGColor());
    EXPECT_EQ(image.pixelColor(X + 7, Y + 21), led.BGColor());
    EXPECT_EQ(image.pixelColor(X + 7, Y + 14), led.LightColor());
}

TEST(LEDFontNum, FiguresEndOnTheirCornerPixels)
{
    TLEDFontNum led;
    led.SetText(QStringLiteral("8."));
    const QImage image = Painted(led);
    const int X = led.OffSetX();
    const int Y = led.OffSetY();
    const int W = led.WordWidth();
    const int H = led.WordHeight();
    const int T = led.Thick();
    const QColor lit = led.LightColor();
    const QColor bg = led.BGColor();
    // The outer row of the top bar runs from the cell's third pixel to W - T - 3.
    EXPECT_EQ(image.pixelColor(X + 1, Y), bg);
    EXPECT_EQ(image.pixelColor(X + 2, Y), lit);
    EXPECT_EQ(image.pixelColor(X + W - T - 3, Y), lit);
    EXPECT_EQ(image.pixelColor(X + W - T - 2, Y), bg);
    EXPECT_EQ(image.pixelColor(X + 2, Y - 1), bg);
    // The bottom bar ends on the cell's last row; the point reaches one row below the cell and
    // one column past it.
    EXPECT_EQ(image.pixelColor(X + 2, Y + H - 1), lit);
    EXPECT_EQ(image.pixelColor(X + 2, Y + H), bg);
    EXPECT_EQ(image.pixelColor(X + W + 1, Y + H), lit);
    EXPECT_EQ(image.pixelColor(X + W + 2, Y + H), bg);
    EXPECT_EQ(image.pixelColor(X + W - T + 1, Y + H - T), lit);
    EXPECT_EQ(image.pixelColor(X + W - T, Y + H - T), bg);
    EXPECT_EQ(image.pixelColor(X + W - T + 1, Y + H - T - 1), bg);
}

TEST(LEDFontNum, UnlitSegmentsInTheDarkColor)
{
    TLEDFontNum led;
    led.SetText(QStringLiteral("1"));
    led.SetDrawDarkColor(true);
    QImage image = Painted(led);
    EXPECT_EQ(FiguresIn(image, led, 0, led.LightColor()), QStringLiteral("12"));
    EXPECT_EQ(FiguresIn(image, led, 0, led.DarkColor()), QStringLiteral("03456789"));

    // A space is a cell of unlit segments only.
    led.SetText(QStringLiteral(" 1"));
    image = Painted(led);
    EXPECT_EQ(FiguresIn(image, led, 0, led.DarkColor()), QStringLiteral("0123456789"));

    led.SetDarkColor(led.BGColor());
    image = Painted(led);
    EXPECT_EQ(ColorsOf(image), (QSet<QRgb>{led.BGColor().rgb(), led.LightColor().rgb()}));
}

TEST(LEDFontNum, LightColorOfTheBackgroundLightsNothing)
{
    TLEDFontNum led;
    led.SetText(QStringLiteral("88.8"));
    led.SetLightColor(led.BGColor());
    EXPECT_EQ(ColorsOf(Painted(led)), QSet<QRgb>{led.BGColor().rgb()});
    led.SetDrawDarkColor(true);
    EXPECT_EQ(ColorsOf(Painted(led)), (QSet<QRgb>{led.BGColor().rgb(), led.DarkColor().rgb()}));
}

TEST(LEDFontNum, HighDpiPictureIsCrisp)
{
    TLEDFontNum led;
    led.SetText(QStringLiteral("-23.5"));
    led.SetDrawDarkColor(true);
    const QImage normal = led.RenderPicture(1.0);
    const QImage sharp = led.RenderPicture(2.0);
    EXPECT_EQ(sharp.size(), led.size() * 2);
    EXPECT_DOUBLE_EQ(sharp.devicePixelRatio(), 2.0);
    // No blended edge colours, and every probe shows the same figure at twice the resolution.
    EXPECT_EQ(ColorsOf(sharp), ColorsOf(normal));
    for (int cell = 0; cell < 4; ++cell)
        for (const QPoint& p : FigureProbes(led, cell))
            EXPECT_EQ(sharp.pixelColor(p * 2), normal.pixelColor(p)) << cell;
}

// Writes a few values as a PNG for a person to look at, when IRT_SCREENSHOT_DIR names a folder.
TEST(LEDFontNum, Screenshot)
{
    const QString dir = qEnvironmentVariable("IRT_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "set IRT_SCREENSHOT_DIR to write the screenshot";
    QDir().mkpath(dir);
    const char* texts[] = {"23.5", "-4.0", "123 456,00", "12:34", "1234.5"};
    QImage sheet(420, 340, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    int y = 4;
    for (const char* text : texts) {
        TLEDFontNum led;
        led.SetDrawDarkColor(std::string(text) == "1234.5");
        led.SetText(QString::fromLatin1(text));
        const QImage image = Painted(led);
        for (int j = 0; j < image.height(); ++j)
            for (int i = 0; i < image.width() && i < sheet.width(); ++i)
                sheet.setPixel(4 + i, y + j, image.pixel(i, j));
        y += image.height() + 4;
    }
    TLEDFontNum big;
    big.SetWordWidth(28);
    big.SetWordHeight(48);
    big.SetThick(6);
    big.SetDrawDarkColor(true);
    big.SetText(QStringLiteral("-8.8"));
    const QImage image = Painted(big);
    for (int j = 0; j < image.height() && y + j < sheet.height(); ++j)
        for (int i = 0; i < image.width(); ++i)
            sheet.setPixel(4 + i, y + j, image.pixel(i, j));
    ASSERT_TRUE(sheet.save(dir + QStringLiteral("/led.png")));
    ASSERT_TRUE(big.RenderPicture(2.0).save(dir + QStringLiteral("/led-2x.png")));
}
