#include "app/shell/Module.h"
#include "app/shell/frmMain.h"
#include "common/AppPaths.h"
#include "data/ui/DataChart.h"
#include "data/ui/DataGridModel.h"
#include "data/ui/frmDataView.h"
#include "localization/core/LanguageResource.h"
#include "support/FontHelpers.h"
#include "support/TestHelpers.h"
#include "tests/app/shell/ShellFixture.h"

#include <QAction>
#include <QCoreApplication>
#include <QHash>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTableView>

#include <gtest/gtest.h>

#include <string>

// "℃" and "℉" as the main window's data view paints them in the grid's Unit column, in the
// chart's left axis title and in its hover hint, checked on the painted image against the same
// glyph drawn in a face that has it. On a Chinese system the general font is WenQuanYi Micro
// Hei, whose "℃" and "℉" are empty: a view that falls back to it shows a blank.
namespace {

const QString C = QStringLiteral("\u2103");
const QString F = QStringLiteral("\u2109");

// The ink of an image, cropped to its bounding box: 1 where a pixel stands out from the colour
// most pixels have, 0 elsewhere. Null when nothing stands out.
QImage Ink(const QImage& picture)
{
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    }
    const int ground = qGray(background);
    auto stands = [&](int x, int y) { return qAbs(qGray(image.pixel(x, y)) - ground) > 96; };
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (stands(x, y))
                box |= QRect(x, y, 1, 1);
    if (box.isEmpty())
        return {};
    QImage ink(box.size(), QImage::Format_Grayscale8);
    for (int y = 0; y < box.height(); ++y) {
        uchar* line = ink.scanLine(y);
        for (int x = 0; x < box.width(); ++x)
            line[x] = stands(box.x() + x, box.y() + y) ? 1 : 0;
    }
    return ink;
}

// What is wrong with a painted glyph's ink against the reference's, empty when they agree:
// no ink (an empty glyph), or a shape of another size or form (a missing-glyph box).
QString Differs(const QImage& painted, const QImage& reference)
{
    if (reference.isNull())
        return QStringLiteral("the reference face draws nothing");
    if (painted.isNull())
        return QStringLiteral("nothing is drawn");
    const QSize p = painted.size();
    const QSize r = reference.size();
    if (qAbs(p.width() - r.width()) > 2 || qAbs(p.height() - r.height()) > 2)
        return QStringLiteral("a shape of %1x%2 pixels where the glyph has %3x%4")
            .arg(p.width())
            .arg(p.height())
            .arg(r.width())
            .arg(r.height());
    // Each image's ink next to the other's, give or take a pixel: the same glyph drawn with
    // other hinting or smoothing still agrees, a box or another symbol does not.
    auto inked = [](const QImage& ink, int x, int y) {
        return x >= 0 && y >= 0 && x < ink.width() && y < ink.height() && ink.constScanLine(y)[x] != 0;
    };
    auto near = [&](const QImage& a, const QImage& b) {
        int all = 0;
        int close = 0;
        for (int y = 0; y < a.height(); ++y) {
            for (int x = 0; x < a.width(); ++x) {
                if (!inked(a, x, y))
                    continue;
                ++all;
                bool found = false;
                for (int dy = -1; dy <= 1 && !found; ++dy)
                    for (int dx = -1; dx <= 1 && !found; ++dx)
                        found = inked(b, x + dx, y + dy);
                close += found ? 1 : 0;
            }
        }
        return all ? qRound(100.0 * close / all) : 0;
    };
    const int common = qMin(near(painted, reference), near(reference, painted));
    if (common < 85)
        return QStringLiteral("another shape (%1% of the ink next to the glyph's)").arg(common);
    return {};
}

// The symbol in the reference face at the size and weight of font, black on white, turned by
// angle degrees as the view's painter turns it, with or without smoothed edges as it draws.
QImage Reference(const QString& symbol, const QFont& font, int angle, bool antialiased = true)
{
    QFont face(font);
    face.setFamilies({GeneralFace});
    const int half = 2 * qMax(QFontInfo(face).pixelSize(), 8);
    const int side = 2 * half;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(face);
    painter.setPen(Qt::black);
    painter.setRenderHint(QPainter::TextAntialiasing, antialiased);
    painter.translate(half, half);
    painter.rotate(angle);
    painter.drawText(QRect(-half, -half, side, side), Qt::AlignCenter, symbol);
    painter.end();
    return Ink(image);
}

// The grid's Unit cell of the first row, painted, inside its grid lines.
QImage UnitCell(TfrmDataView& view)
{
    QTableView* grid = view.Grid();
    const QRect cell = grid->visualRect(view.GridModel()->index(0, TDataGridModel::colUnit)).adjusted(2, 2, -2, -2);
    QImage image(grid->viewport()->size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    grid->viewport()->render(&image);
    return image.copy(cell);
}

// The chart's left axis title painted as the symbol alone, less the same chart with a blank
// title: the glyph's own pixels, in a chart laid out the same way both times.
QImage AxisGlyph(TfrmDataView& view, const QString& symbol)
{
    TDataChart* chart = view.Chart();
    const QString title = chart->yAxis->label();
    auto paint = [&](const QString& label) {
        chart->SetLeftAxisTitle(label);
        return chart->toPixmap(chart->width(), chart->height(), 1.0).toImage().convertToFormat(QImage::Format_RGB32);
    };
    const QImage with = paint(symbol);
    const QImage without = paint(QStringLiteral(" "));
    chart->SetLeftAxisTitle(title);
    QImage glyph(with.size(), QImage::Format_RGB32);
    glyph.fill(Qt::white);
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x)
            if (with.pixel(x, y) != without.pixel(x, y))
                glyph.setPixel(x, y, with.pixel(x, y));
    return Ink(glyph);
}

// The chart's hover hint showing the symbol alone, inside its frame.
QImage HintGlyph(TfrmDataView& view, const QString& symbol, QFont& font, bool& antialiased)
{
    TDataChart* chart = view.Chart();
    chart->ShowTracer(0, view.Table().MeaValue(0), Qt::red, symbol);
    QCPItemText* hint = nullptr;
    for (int i = 0; i < chart->itemCount(); ++i) {
        auto* text = qobject_cast<QCPItemText*>(chart->item(i));
        if (text && text->visible() && text->text() == symbol)
            hint = text;
    }
    if (!hint)
        return {};
    font = hint->font();
    antialiased = hint->antialiased();
    const QRect frame = QRectF(hint->topLeft->pixelPosition(), hint->bottomRight->pixelPosition()).toRect();
    const QImage image = chart->toPixmap(chart->width(), chart->height(), 1.0).toImage();
    chart->HideTracer();
    // Inside the padding, clear of the frame.
    const QMargins inside = hint->padding() - QMargins(1, 1, 1, 1);
    return Ink(image.copy(frame.marginsRemoved(inside)));
}

class UnitGlyphTest : public TShellFixture
{
protected:
    void TearDown() override
    {
        LanguageState::DoneLanguageState();
        TShellFixture::TearDown();
    }
};

// In English and in Chinese, in the locale this test program runs in.
TEST_F(UnitGlyphTest, UnitSymbolsAreDrawnInTheGridAndTheChart)
{
    ASSERT_TRUE(FontInstalled(GeneralFace)) << FontMissing(GeneralFace, GeneralFacePackage);
    AppPaths::SetLanguageDirsOverride({QStringLiteral(IRT_SOURCE_DIR "/language")});
    LanguageState::DoneLanguageState();
    Main().resize(1200, 760);
    Main().show();
    ASSERT_TRUE(Main().OpenFiles({QStringLiteral(IRT_TEST_DATA_DIR "/lab/readings_utf8bom_lf.lab")}));
    auto* view = qobject_cast<TfrmDataView*>(Main().GetModule(QStringLiteral("actOpen"))->Module());
    ASSERT_NE(view, nullptr);

    // The comparison tells the two symbols apart, and either from a box.
    const QFont probe = view->Grid()->font();
    const QString box = QStringLiteral("\u25A1");
    ASSERT_FALSE(Differs(Reference(C, probe, 0), Reference(F, probe, 0)).isEmpty());
    ASSERT_FALSE(Differs(Reference(F, probe, 0), Reference(C, probe, 0)).isEmpty());
    ASSERT_FALSE(Differs(Reference(box, probe, 0), Reference(C, probe, 0)).isEmpty());
    ASSERT_FALSE(Differs(Reference(box, probe, 0), Reference(F, probe, 0)).isEmpty());

    // The built-in English texts first, then the Chinese language file.
    for (const char* language : {"English", "简体中文 Simplified Chinese"}) {
        if (language != std::string("English")) {
            QAction* entry = nullptr;
            for (QAction* a : Main().LanguageMenu()->actions())
                if (a->text() == QString::fromUtf8(language))
                    entry = a;
            ASSERT_NE(entry, nullptr) << language;
            entry->trigger();
        }
        for (const QString& symbol : {C, F}) {
            SCOPED_TRACE(std::string(language) + ", " + symbol.toStdString());
            FOption->SetTempUnit(symbol == F ? TTempUnit::Fahrenheit : TTempUnit::Celsius);
            view->ChangeTempUnit();
            for (int i = 0; i < 10; ++i)
                QCoreApplication::processEvents();
            ASSERT_EQ(view->GridModel()->index(0, TDataGridModel::colUnit).data().toString(), symbol);
            ASSERT_TRUE(view->Chart()->yAxis->label().contains(symbol)) << view->Chart()->yAxis->label().toStdString();

            const QFont gridFont = view->Grid()->font();
            const QString grid = Differs(Ink(UnitCell(*view)), Reference(symbol, gridFont, 0));
            EXPECT_TRUE(grid.isEmpty()) << "grid, Unit column: " << grid.toStdString() << " (drawn in "
                                        << QFontInfo(gridFont).family().toStdString() << ")";
            // The left axis title reads upwards.
            const QFont axisFont = view->Chart()->yAxis->labelFont();
            const QString axis = Differs(AxisGlyph(*view, symbol), Reference(symbol, axisFont, -90));
            EXPECT_TRUE(axis.isEmpty()) << "chart, left axis title: " << axis.toStdString() << " (drawn in "
                                        << QFontInfo(axisFont).family().toStdString() << ")";
            QFont hintFont;
            bool smooth = true;
            const QImage hintGlyph = HintGlyph(*view, symbol, hintFont, smooth);
            const QString hint = Differs(hintGlyph, Reference(symbol, hintFont, 0, smooth));
            EXPECT_TRUE(hint.isEmpty()) << "chart, hover hint: " << hint.toStdString() << " (drawn in "
                                        << QFontInfo(hintFont).family().toStdString() << ")";
        }
    }
}

// The same on a Chinese system: the test above, run by this program under LANG=zh_CN.UTF-8.
TEST(UnitGlyphChineseSystem, UnitSymbolsAreDrawnInTheGridAndTheChart)
{
    ASSERT_TRUE(LocaleInstalled("zh_CN.UTF-8")) << LocaleMissing("zh_CN.UTF-8");
    ASSERT_TRUE(FontInstalled(ChineseFace)) << FontMissing(ChineseFace, ChineseFacePackage);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"LANG", "LC_ALL"})
        env.insert(QString::fromLatin1(name), QStringLiteral("zh_CN.UTF-8"));
    env.insert(QStringLiteral("IRT_TEST_LOCALE"), QStringLiteral("keep"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=UnitGlyphTest.UnitSymbolsAreDrawnInTheGridAndTheChart")});
    ASSERT_TRUE(child.waitForFinished(240000)) << "the test program did not end";
    const QString output = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

} // namespace
