// The alarm limits on the chart, its context menu, and its look on a dark desktop and at
// fractional scales: checked on values and on the painted image.
#include "data/ui/ChartLimitLines.h"

#include "data/ui/ChartInteraction.h"
#include "data/ui/DataChart.h"
#include "data/ui/RedrawGate.h"
#include "data/ui/frmDataView.h"
#include "settings/core/Option.h"
#include "support/DataViewFixture.h"
#include "support/TestHelpers.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QPalette>
#include <QPixmap>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString C = QStringLiteral("\u2103");
const QString F = QStringLiteral("\u2109");

// Alarm colours unlike any curve's: TColor is 0x00BBGGRR.
const QColor HighColor(0, 128, 255);
const QColor LowColor(160, 0, 160);
constexpr TColor HighTColor = 0xFF8000;
constexpr TColor LowTColor = 0xA000A0;

bool Near(const QColor& a, const QColor& b, int tolerance = 40)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance;
}

class ChartLimitLinesTest : public TDataViewFixture
{
protected:
    void SetUp() override
    {
        TDataViewFixture::SetUp();
        FOption->SetLowTempAlarm(22);
        FOption->SetHighTempAlarm(27);
        FOption->SetLowTempColor(LowTColor);
        FOption->SetHighTempColor(HighTColor);
    }

    std::unique_ptr<TfrmDataView> NewView()
    {
        std::unique_ptr<TfrmDataView> view(MakeForm<TfrmDataView>());
        view->resize(1000, 600);
        view->show();
        // Readings 20 .. 29: the limits 22 and 27 lie inside the value range.
        for (int i = 0; i < 10; ++i)
            view->AppendData(C, "0.95", "2026-12-17", QStringLiteral("10:00:%1").arg(i, 2, 10, QChar('0')), 20 + i);
        Settle(*view);
        return view;
    }

    static void Settle(TfrmDataView& view)
    {
        QApplication::processEvents();
        view.Redraws()->Flush();
        view.Chart()->replot();
    }

    // Pixels of colour along the row of value on the grabbed chart (the row and its neighbours,
    // for antialiasing), within the plot.
    static int PixelsAt(TfrmDataView& view, double value, const QColor& color)
    {
        TDataChart* chart = view.Chart();
        const QImage image = chart->grab().toImage();
        const double scale = image.devicePixelRatio();
        const int y = int(std::lround(chart->yAxis->coordToPixel(value) * scale));
        const QRect plot = chart->axisRect()->rect();
        int count = 0;
        for (int x = int(plot.left() * scale) + 2; x < int(plot.right() * scale) - 2; ++x)
            for (int dy = -1; dy <= 1; ++dy)
                if (Near(image.pixelColor(x, y + dy), color)) {
                    ++count;
                    break;
                }
        return count;
    }
};

TEST_F(ChartLimitLinesTest, LimitsAreDashedLinesInTheirColoursAndTheToggleIsRemembered)
{
    auto view = NewView();
    TDataChart* chart = view->Chart();
    EXPECT_TRUE(chart->LimitLines().LineVisible(true));
    EXPECT_TRUE(chart->LimitLines().LineVisible(false));
    EXPECT_EQ(chart->LimitLines().LabelText(true), "High 27.0 " + C);
    EXPECT_EQ(chart->LimitLines().LabelText(false), "Low 22.0 " + C);
    EXPECT_DOUBLE_EQ(chart->yAxis->range().lower, 20) << "the axis stays fitted to the readings";
    EXPECT_DOUBLE_EQ(chart->yAxis->range().upper, 29);

    const int plotWidth = chart->axisRect()->width();
    const int high = PixelsAt(*view, 27, HighColor);
    const int low = PixelsAt(*view, 22, LowColor);
    EXPECT_GT(high, plotWidth / 3) << "a dashed line across the plot";
    EXPECT_LT(high, plotWidth - 10) << "dashed, not solid";
    EXPECT_GT(low, plotWidth / 3);
    EXPECT_EQ(PixelsAt(*view, 24.5, HighColor), 0) << "nowhere else";

    // Off from the context menu: gone from the image, and kept in the options and Config.ini.
    QAction* toggle = view->Interaction()->LimitLinesAction();
    ASSERT_TRUE(toggle->isChecked());
    toggle->trigger();
    Settle(*view);
    EXPECT_FALSE(FOption->Value().View.LimitLines);
    EXPECT_EQ(PixelsAt(*view, 27, HighColor), 0);
    EXPECT_EQ(PixelsAt(*view, 22, LowColor), 0);
    EXPECT_TRUE(readBytes(FDir.filePath("Config.ini")).contains("LimitLines=")) << "written at once";

    // A view made later (the live chart is one too) starts without them.
    auto other = NewView();
    EXPECT_FALSE(other->Interaction()->LimitLinesAction()->isChecked());
    EXPECT_EQ(PixelsAt(*other, 27, HighColor), 0);
    other->Interaction()->SetLimitLines(true);
    Settle(*other);
    Settle(*view);
    EXPECT_TRUE(FOption->Value().View.LimitLines);
    EXPECT_GT(PixelsAt(*view, 27, HighColor), plotWidth / 3) << "every chart follows the choice";
}

TEST_F(ChartLimitLinesTest, LinesFollowTheOptionsAndTheUnit)
{
    auto view = NewView();
    TDataChart* chart = view->Chart();
    // A new colour and limit take effect at once.
    FOption->SetHighTempAlarm(25);
    FOption->SetHighTempColor(0x00C000); // green
    Settle(*view);
    EXPECT_EQ(PixelsAt(*view, 27, HighColor), 0);
    EXPECT_GT(PixelsAt(*view, 25, QColor(0, 192, 0)), chart->axisRect()->width() / 3);

    // Fahrenheit: the readings and the limits (given in the new unit) move together.
    TOptionValues f = FOption->Value();
    f.TempUnit = TTempUnit::Fahrenheit;
    f.HighTempAlarm = 77.0; // 25 ℃
    f.LowTempAlarm = 71.6;  // 22 ℃
    FOption->SetValue(f);
    view->ChangeTempUnit();
    Settle(*view);
    EXPECT_DOUBLE_EQ(chart->yAxis->range().lower, 68);
    EXPECT_EQ(chart->LimitLines().LabelText(true), "High 77.0 " + F);
    EXPECT_EQ(chart->LimitLines().LabelText(false), "Low 71.6 " + F);
    EXPECT_GT(PixelsAt(*view, 77.0, QColor(0, 192, 0)), chart->axisRect()->width() / 3);
    EXPECT_GT(PixelsAt(*view, 71.6, LowColor), chart->axisRect()->width() / 3);
}

TEST_F(ChartLimitLinesTest, ALimitFarFromTheReadingsLeavesTheAxisAndShowsItsLabelAtTheEdge)
{
    FOption->SetHighTempAlarm(1800);
    auto view = NewView();
    TDataChart* chart = view->Chart();
    EXPECT_DOUBLE_EQ(chart->yAxis->range().upper, 29) << "the curve is not squashed";
    EXPECT_FALSE(chart->LimitLines().LineVisible(true));
    EXPECT_TRUE(chart->LimitLines().LineVisible(false));
    // The label alone, in the top right corner of the plot, in the limit's colour.
    const QImage image = chart->grab().toImage();
    const QRect plot = chart->axisRect()->rect();
    int labelPixels = 0;
    for (int y = plot.top(); y < plot.top() + 20; ++y)
        for (int x = plot.right() - 150; x < plot.right(); ++x)
            labelPixels += Near(image.pixelColor(x, y), HighColor, 60) ? 1 : 0;
    EXPECT_GT(labelPixels, 20);
}

TEST_F(ChartLimitLinesTest, TheContextMenuHoldsTheChartCommandsAndWhatOthersAdd)
{
    auto view = NewView();
    TDataChart* chart = view->Chart();
    QPointF coords;
    QObject::connect(chart, &TDataChart::contextMenuFilling, chart, [&](QMenu* menu, QPointF at) {
        coords = at;
        menu->addAction(QStringLiteral("Mark\u2026"));
    });
    const QPointF pixel(chart->xAxis->coordToPixel(4), chart->yAxis->coordToPixel(25));
    std::unique_ptr<QMenu> menu(chart->NewContextMenu(pixel));
    QStringList names;
    for (QAction* a : menu->actions())
        names << (a->isSeparator() ? QStringLiteral("-") : a->objectName().isEmpty() ? a->text() : a->objectName());
    // The chart's commands, then the data view's own (a note, the statistics), then this test's.
    EXPECT_EQ(names, QStringList({"actCopyPicture", "actSavePicture", "-", "actResetZoom", "actLimitLines", "-",
                                  "actMarkReading", "-", "actStatsVisible", "Mark\u2026"}));
    EXPECT_NEAR(coords.x(), 4, 0.05);
    EXPECT_NEAR(coords.y(), 25, 0.05);
    EXPECT_TRUE(view->Interaction()->LimitLinesAction()->isCheckable());

    // A right click (no drag) opens it where it was made; a right drag still zooms.
    QTest::mouseClick(chart, Qt::RightButton, Qt::NoModifier, pixel.toPoint());
    auto* shown = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->actions().first(), view->Interaction()->CopyPictureAction());
    EXPECT_EQ(shown->actions().last()->text(), "Mark\u2026");
    shown->close();
}

TEST_F(ChartLimitLinesTest, ADarkPaletteDarkensTheChartOnScreenNotOnPaper)
{
    auto view = NewView();
    TDataChart* chart = view->Chart();
    EXPECT_EQ(chart->Look().Title, QColor(Qt::blue)) << "the title stays blue on a light desktop";
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(40, 40, 40));
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    dark.setColor(QPalette::Text, QColor(230, 230, 230));
    chart->setPalette(dark);
    Settle(*view);
    EXPECT_TRUE(chart->Look().Dark);

    const QImage screen = chart->grab().toImage();
    EXPECT_LT(screen.pixelColor(3, 3).lightness(), 60) << "dark background";
    // The tick labels left of the plot: light text on the dark background.
    const QRect plot = chart->axisRect()->rect();
    int light = 0;
    for (int y = plot.top(); y < plot.bottom(); ++y)
        for (int x = plot.left() - 30; x < plot.left() - 4; ++x)
            light += screen.pixelColor(x, y).lightness() > 170 ? 1 : 0;
    EXPECT_GT(light, 30);
    // A dark alarm colour is drawn lighter there; a light one as it is.
    EXPECT_GT(PixelsAt(*view, 22, LowColor.lighter(170)), plot.width() / 3);
    EXPECT_EQ(PixelsAt(*view, 22, LowColor), 0);
    EXPECT_GT(PixelsAt(*view, 27, HighColor), plot.width() / 3);

    // Pictures and prints stay as on paper.
    const QImage paper = chart->toPixmap(600, 400).toImage();
    EXPECT_EQ(paper.pixelColor(3, 3), QColor(Qt::white));
    EXPECT_TRUE(chart->Look().Dark) << "the screen keeps its look";

    // Back to a light palette: back to white.
    chart->setPalette(QPalette(Qt::white));
    chart->setPalette(QApplication::palette());
    Settle(*view);
    EXPECT_FALSE(chart->Look().Dark);
    EXPECT_EQ(chart->grab().toImage().pixelColor(3, 3), QColor(Qt::white));
}

// At 125 %, 150 % and 200 % the sloped curve is drawn without gaps, as wide as at 100 %.
TEST_F(ChartLimitLinesTest, TheCurveHasNoGapsAtAFractionalScale)
{
    FOption->SetHighTempAlarm(1800);
    FOption->SetLowTempAlarm(-100);
    auto view = NewView();
    TDataChart* chart = view->Chart();
    for (double ratio : {1.25, 1.5, 2.0}) {
        SCOPED_TRACE(ratio);
        const QSize logical(600, 400);
        chart->xAxis->grid()->setVisible(false);
        chart->yAxis->grid()->setVisible(false);
        QPixmap pixmap(logical * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::white);
        {
            QCPPainter painter(&pixmap);
            chart->toPainter(&painter, logical.width(), logical.height());
        }
        const QImage image = pixmap.toImage();
        // The axis rect of that drawing, in device pixels, along the curve from reading 0 to 9.
        const int x0 = int(std::ceil(chart->xAxis->coordToPixel(0.2) * ratio));
        const int x1 = int(std::floor(chart->xAxis->coordToPixel(8.8) * ratio));
        ASSERT_GT(x1 - x0, 300);
        const double slope = (chart->yAxis->coordToPixel(29) - chart->yAxis->coordToPixel(20))
                             / (chart->xAxis->coordToPixel(9) - chart->xAxis->coordToPixel(0));
        const double across = 1 / std::sqrt(1 + slope * slope); // a column's share of the width
        const int top = int(chart->axisRect()->top() * ratio) + 1;
        const int bottom = int(chart->axisRect()->bottom() * ratio) - 1;
        // How much of each device column the red curve covers, as a width across the line: as
        // wide as one point at 100 % (ratio device pixels), never under one device pixel.
        double least = 1e9;
        double total = 0;
        int columns = 0;
        for (int x = x0; x <= x1; ++x) {
            double covered = 0;
            for (int y = top; y < bottom; ++y) {
                const QColor c = image.pixelColor(x, y);
                if (c.red() > 200 && std::abs(c.green() - c.blue()) < 40)
                    covered += (255.0 - (c.green() + c.blue()) / 2.0) / 255.0;
            }
            least = std::min(least, covered);
            total += covered;
            ++columns;
        }
        EXPECT_GE(least * across, 0.75) << "a gap";
        EXPECT_GE(total / columns * across, 0.9 * ratio) << "a line thinner than a point";
    }
}

} // namespace
