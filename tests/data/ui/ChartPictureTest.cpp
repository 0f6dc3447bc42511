// The chart as a picture: copied, and saved as PNG, SVG and PDF at the size chosen, through the
// view's dialogs; a name that cannot take a picture is told and left as it was.
#include "data/ui/ChartPicture.h"

#include "data/ui/ChartInteraction.h"
#include "data/ui/DataChart.h"
#include "data/ui/RedrawGate.h"
#include "data/ui/frmDataView.h"
#include "settings/core/Option.h"
#include "support/DataViewFixture.h"
#include "support/DeviceNodes.h"
#include "support/SmallDisk.h"
#include "support/TestHelpers.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

const QString C = QStringLiteral("\u2103");

class ChartPictureTest : public TDataViewFixture
{
protected:
    // Opens a 900x600 view holding ten readings of values 20 to 29, so the curve passes (4.5,
    // 24.5). Pending events are processed so the shown window is laid out, then Flush forces the
    // chart to draw before any test saves it.
    void SetUp() override
    {
        TDataViewFixture::SetUp();
        FView.reset(MakeForm<TfrmDataView>());
        FView->resize(900, 600);
        FView->show();
        // The seconds are padded to two digits: i = 3 gives "10:00:03".
        for (int i = 0; i < 10; ++i)
            FView->AppendData(C, "0.95", "2026-12-17", QStringLiteral("10:00:%1").arg(i, 2, 10, QChar('0')), 20 + i);
        QApplication::processEvents();
        FView->Redraws()->Flush();
        // The size dialog answered with FWidth x FHeight, the file question with FAnswer.
        FDialogs->OnForm = [this](QWidget& form) {
            // FAsked is set before the spin boxes are looked up, so it shows the size dialog was
            // reached even when the handler then returns false.
            FAsked = true;
            auto* width = form.findChild<QSpinBox*>(QStringLiteral("spnPictureWidth"));
            auto* height = form.findChild<QSpinBox*>(QStringLiteral("spnPictureHeight"));
            // Without both spin boxes no size is set and the handler returns false.
            if (!width || !height)
                return false;
            width->setValue(FWidth);
            height->setValue(FHeight);
            return true;
        };
        // The request is kept so the tests can check its Save flag and filter, and FAnswer comes
        // back as the chosen name.
        FDialogs->OnFile = [this](QWidget*, const TUserDialogs::TFileRequest& request) {
            FRequest = request;
            return FAnswer;
        };
    }

    void TearDown() override
    {
        // The view is destroyed before the fixture's own teardown runs.
        FView.reset();
        TDataViewFixture::TearDown();
    }

    // The output of a program, or why it did not run.
    static QString Run(const QString& program, const QStringList& args)
    {
        QProcess p;
        p.start(program, args);
        // A run longer than 30 seconds or a nonzero exit gives a bracketed text holding stderr,
        // which no expected output equals. A missing tool therefore fails the check, and the
        // message shows why.
        if (!p.waitForFinished(30000) || p.exitCode() != 0)
            return QStringLiteral("<%1 failed: %2>").arg(program, QString::fromLocal8Bit(p.readAllStandardError()));
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    std::unique_ptr<TfrmDataView> FView;
    // 640x360 is the size the first two tests expect back.
    int FWidth = 640;
    int FHeight = 360;
    QString FAnswer;
    bool FAsked = false;
    TUserDialogs::TFileRequest FRequest;
};

TEST_F(ChartPictureTest, APngOfTheChosenSizeWithTheCurveWhereItIs)
{
    FAnswer = FDir.filePath("chart"); // typed without an extension
    const QString written = FView->Interaction()->SavePicture();
    EXPECT_TRUE(FAsked);
    EXPECT_TRUE(FRequest.Save);
    EXPECT_EQ(FRequest.Filter, "PNG (*.png);;SVG (*.svg);;PDF (*.pdf)");
    // A name typed without an extension gets ".png", the first type in the filter.
    ASSERT_EQ(written, FDir.filePath("chart.png"));
    EXPECT_EQ(FOption->Value().View.PictureWidth, 640) << "the size is remembered";
    EXPECT_EQ(FOption->Value().View.PictureHeight, 360);

    const QImage image(written);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(640, 360));
    // A white corner pixel shows the background is painted, not left transparent.
    EXPECT_EQ(image.pixelColor(2, 2), QColor(Qt::white));
    // The axes still hold the layout of the picture just drawn: the curve passes (4.5, 24.5).
    TDataChart* chart = FView->Chart();
    // coordToPixel maps chart coordinates to pixels of the picture just drawn. The 5x5 square
    // around that point counts strongly red pixels (red above 200, green and blue below 120), so
    // an antialiased line edge still gives a hit.
    const QPoint at(int(chart->xAxis->coordToPixel(4.5)), int(chart->yAxis->coordToPixel(24.5)));
    int red = 0;
    for (int dx = -2; dx <= 2; ++dx)
        for (int dy = -2; dy <= 2; ++dy) {
            const QColor c = image.pixelColor(at + QPoint(dx, dy));
            red += c.red() > 200 && c.green() < 120 && c.blue() < 120 ? 1 : 0;
        }
    EXPECT_GT(red, 0) << "no curve at " << at.x() << "," << at.y();
    EXPECT_TRUE(FMessages.isEmpty()) << FMessages.join("\n").toStdString();
}

TEST_F(ChartPictureTest, AnSvgThatParsesWithTheCurveAndAPdfPageOfTheSize)
{
    FAnswer = FDir.filePath("chart.svg");
    ASSERT_EQ(FView->Interaction()->SavePicture(), FAnswer);
    // The script collects path or polyline elements inside groups stroked "#ff0000", then prints
    // the viewBox and whether any were found. tag() drops the namespace that ElementTree writes in
    // braces before each tag.
    const QString script = QStringLiteral(
        "import sys, xml.etree.ElementTree as E\n"
        "root = E.parse(sys.argv[1]).getroot()\n"
        "tag = lambda e: e.tag.split('}')[-1]\n"
        "lines = [e for g in root.iter() if tag(g) == 'g' and g.get('stroke') == '#ff0000'\n"
        "         for e in g if tag(e) in ('path', 'polyline')]\n"
        "print(root.get('viewBox'), len(lines) > 0)\n");
    // The curve (red) is a line of the drawing, not an image.
    EXPECT_EQ(Run("python3", {"-c", script, FAnswer}).trimmed(), "0 0 640 360 True");

    // The second save uses 800x500 and an upper-case extension, which must still choose PDF.
    // pdfinfo must report an 800 x 500 pts page, one point for each pixel of the chosen size.
    FWidth = 800;
    FHeight = 500;
    FAnswer = FDir.filePath("chart.PDF");
    ASSERT_EQ(FView->Interaction()->SavePicture(), FAnswer);
    EXPECT_TRUE(Run("pdfinfo", {FAnswer}).contains(QRegularExpression("Page size:\\s+800 x 500 pts")))
        << Run("pdfinfo", {FAnswer}).toStdString();
    // pdftotext finding the title shows the PDF keeps its text as text.
    EXPECT_TRUE(Run("pdftotext", {FAnswer, "-"}).contains("Data Analyze"));
    EXPECT_TRUE(FMessages.isEmpty()) << FMessages.join("\n").toStdString();
}

TEST_F(ChartPictureTest, CopyPutsAnImageOfTheRememberedSizeOnTheClipboard)
{
    // The size is set through the option, and no dialog is answered. Copying must use this 500x300
    // size, not the fixture's 640x360.
    TOptionValues value = FOption->Value();
    value.View.PictureWidth = 500;
    value.View.PictureHeight = 300;
    FOption->SetValue(value);
    // The clipboard is cleared first so an image left from earlier cannot pass the check.
    QApplication::clipboard()->clear();
    FView->Interaction()->CopyPictureAction()->trigger();
    const QImage image = QApplication::clipboard()->image();
    EXPECT_EQ(image.size(), QSize(500, 300));
    EXPECT_EQ(image.pixelColor(2, 2), QColor(Qt::white));
}

TEST_F(ChartPictureTest, ANameThatCannotTakeAPictureIsToldAndLeftAsItWas)
{
    struct TCase
    {
        const char* Name;
        std::function<QString()> Make; // the name chosen; empty when it could not be made
        QString Told;                  // a part of the message
    };
    TViewChoices view = FOption->Value().View;
    view.PictureWidth = FWidth;
    view.PictureHeight = FHeight;
    FOption->Model()->ChooseView(view); // nothing more to keep while the cases run
    QString base = FDir.filePath("cases");
    ASSERT_TRUE(QDir().mkpath(base));
    // One small disk is made read-only and the other is filled, to cause the two write failures.
    TSmallDisk readOnly(FDir.filePath("ro"), 64);
    TSmallDisk full(FDir.filePath("full"), 64);
    ASSERT_TRUE(readOnly.Mounted()) << readOnly.Error().toStdString();
    ASSERT_TRUE(full.Mounted()) << full.Error().toStdString();
    // Readings in a file whose name a picture could take.
    const QString lab = FDir.filePath("readings.png");
    // The readings file has a name a picture could take. The last case opens it in the view, so
    // the save targets the file on show.
    writeBytes(lab, "2026-12-17,10:00:00,25.3,0.95,\xA1\xE6\r\n");
    // Each target is made inside the loop by Make. A fifo, device or disk that cannot be prepared
    // returns an empty name, which stops at the ASSERT.
    const std::vector<TCase> cases = {
        {"a folder", [&] { return base; }, "it is a folder"},
        {"a named pipe",
         [&] {
             const QString fifo = base + "/pipe.png";
             return DeviceNodes::MakeFifo(fifo) ? fifo : QString();
         },
         "it is not a file"},
        {"a device",
         [&] {
             const QString node = base + "/null.png";
             return DeviceNodes::MakeCharDevice(node, DeviceNodes::TKind::Null) ? node : QString();
         },
         "it is not a file"},
        {"a read-only folder", [&] { return readOnly.MakeReadOnly() ? readOnly.Path() + "/chart.png" : QString(); },
         "Cannot write"},
        {"a full disk", [&] { return full.Fill() ? full.Path() + "/chart.png" : QString(); }, "Cannot write"},
        {"the file the view shows", [&] { return FView->OpenData(lab) ? lab : QString(); }, "is open in this view"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        FAnswer = c.Make();
        ASSERT_FALSE(FAnswer.isEmpty());
        // System entries are listed so fifos and device nodes are counted. Comparing the listings
        // shows a refused save leaves no partial or extra file.
        const QStringList before = QDir(QFileInfo(FAnswer).absolutePath()).entryList(QDir::AllEntries | QDir::System);
        // The readings file is compared in every case, so even the case that targets it must leave
        // its bytes unchanged.
        const QByteArray labBefore = readBytes(lab);
        FMessages.clear();
        EXPECT_TRUE(FView->Interaction()->SavePicture().isEmpty());
        ASSERT_EQ(FMessages.size(), 1);
        EXPECT_TRUE(FMessages.first().contains(c.Told)) << FMessages.first().toStdString();
        EXPECT_EQ(QDir(QFileInfo(FAnswer).absolutePath()).entryList(QDir::AllEntries | QDir::System), before)
            << "no file left behind";
        EXPECT_EQ(readBytes(lab), labBefore);
    }
    // After the loop, the filled disk must hold no partial chart.png.
    EXPECT_FALSE(QFileInfo::exists(full.Path() + "/chart.png"));
}

} // namespace
