#include "common/AppPaths.h"
#include "data/ui/ChartInteraction.h"
#include "data/ui/DataChart.h"
#include "data/ui/frmDataView.h"
#include "localization/ui/PublicHelper.h"
#include "settings/core/Option.h"
#include "support/TestHelpers.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTemporaryDir>
#include <QtMath>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A reading a minute from start (minutes after midnight of 2026-12-17), count of them.
QByteArray Readings(int start, int count, const std::function<double(int)>& value)
{
    QByteArray out;
    for (int i = 0; i < count; ++i) {
        const int m = start + i;
        const int day = 17 + m / 1440;
        out += QStringLiteral("2026-12-%1,%2:%3:00,%4,0.95,C\r\n")
                   .arg(day)
                   .arg(m / 60 % 24, 2, 10, QChar('0'))
                   .arg(m % 60, 2, 10, QChar('0'))
                   .arg(std::round(value(i) * 10) / 10)
                   .toLatin1();
    }
    return out;
}

} // namespace

// Renders the data view with two files on the time axis with the legend, and the hint of the
// value under the mouse, for a person to look at. Runs only when IRT_SCREENSHOT_DIR names a
// folder (best under a real X server, for the fonts).
TEST(ChartInteractionScreenshot, TwoFilesOnTheTimeAxisWithLegendAndHint)
{
    const QString dir = qEnvironmentVariable("IRT_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "set IRT_SCREENSHOT_DIR to write the screenshots";
    QDir().mkpath(dir);
    QTemporaryDir temp;
    AppPaths::SetConfigFileOverride(temp.filePath("Config.ini"));
    TOption* option = TOption::Create();
    option->SetTempUnit(TTempUnit::Celsius);

    // An oven warming up in the evening, a cold room through the night past midnight.
    const QString oven = temp.filePath("oven.lab");
    writeBytes(oven, Readings(20 * 60, 150, [](int i) { return 180 - 160 * std::exp(-i / 35.0); }));
    const QString cold = temp.filePath("cold room.lab");
    writeBytes(cold, Readings(19 * 60, 420, [](int i) { return 4 + 1.5 * std::sin(i / 25.0) + (i % 60 < 5 ? 3 : 0); }));

    {
        std::unique_ptr<TfrmDataView> view(TfrmBase::Create<TfrmDataView>(nullptr));
        view->resize(1200, 700);
        view->show();
        ASSERT_TRUE(view->OpenData(oven));
        ASSERT_TRUE(view->OpenData(cold));
        view->Interaction()->SetTimeAxis(true);
        view->Interaction()->SetLegend(true);
        view->SetCaption(view->Caption() + QStringLiteral(" - ") + view->Interaction()->DocumentTitle());
        for (int i = 0; i < 20; ++i)
            QApplication::processEvents();
        view->Chart()->replot();
        ASSERT_TRUE(view->grab().save(dir + QStringLiteral("/dataview-time-legend.png")));

        // The mouse over the oven's curve, and the row of a clicked point.
        const double key = view->Chart()->RowKey(60);
        const QPointF at(view->Chart()->xAxis->coordToPixel(key) + 3,
                         view->Chart()->yAxis->coordToPixel(view->DataSet()->DisplayValue(60)) + 4);
        view->Interaction()->SelectRowAt(at);
        view->Interaction()->HoverAt(at);
        for (int i = 0; i < 20; ++i)
            QApplication::processEvents();
        ASSERT_TRUE(view->Chart()->TracerShown());
        ASSERT_TRUE(view->grab().save(dir + QStringLiteral("/dataview-hover.png")));
    }
    option->Release();
    AppPaths::SetConfigFileOverride(QString());
}
