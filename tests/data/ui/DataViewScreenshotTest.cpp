#include "data/ui/frmDataView.h"
#include "forms/frmBase.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QtMath>

#include <gtest/gtest.h>

#include <memory>

// Renders a data view with two groups for a person to look at. Runs only when
// IRT_SCREENSHOT_DIR names a folder (and best under a real X server, for the fonts).
TEST(DataViewScreenshot, TwoGroupsWithGridAndChart)
{
    const QString dir = qEnvironmentVariable("IRT_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "set IRT_SCREENSHOT_DIR to write the screenshot";
    QDir().mkpath(dir);

    std::unique_ptr<TfrmDataView> view(TfrmBase::Create<TfrmDataView>(nullptr));
    view->resize(1200, 700);
    view->show();
    ASSERT_TRUE(view->OpenData(QStringLiteral(IRT_TEST_DATA_DIR "/lab/readings_gbk_crlf.lab")));
    view->NewSeries();
    for (int i = 0; i < 120; ++i)
        view->AppendData(QStringLiteral("0.95"), 22.0 + 6.0 * qSin(i / 12.0));
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    const QPixmap shot = view->grab();
    ASSERT_TRUE(shot.save(dir + QStringLiteral("/dataview.png")));
}
