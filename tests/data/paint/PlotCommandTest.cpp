// "irthermo-cli plot": the pictures read back with Qt Gui (the command line's own tests run
// without it), the SVG with Python's XML parser.
#include "data/paint/PdfText.h"
#include "support/CliRunner.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Each test gets its own temporary directory holding Config.ini; Readings writes reading files
// into it and Run passes that config to the program, so SetUp must have run first.
class PlotCommandTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        // Limits low 23 (blue), high 30 (black).
        QFile ini(FDir.filePath("Config.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        // The lines end in CR LF; a curve at 25 and one at 28 both lie between these two limits,
        // so each limit line is drawn apart from the curves.
        ini.write("[Pyrmo]\r\nTempUnit=0\r\nLowTempAlarm=23\r\nHighTempAlarm=30\r\nLowTempColor=16711680\r\n"
                  "HighTempColor=0\r\n");
    }

    // Writes one CSV line per value with a fixed date and the index as zero-padded seconds, e.g.
    // index 3 with value 25 gives "2024-04-03,08:00:03,25,0.95," followed by the fixed trailing
    // bytes and CR LF.
    QString Readings(const QString& name, const QList<double>& values)
    {
        QByteArray bytes;
        for (int i = 0; i < values.size(); ++i)
            bytes += QStringLiteral("2024-04-03,08:00:%1,%2,0.95,").arg(i, 2, 10, QChar('0')).arg(values[i]).toLatin1()
                     + "\xA1\xE6\r\n";
        QString path = FDir.filePath(name);
        QFile f(path);
        // EXPECT rather than ASSERT, since gtest's ASSERT macros only compile in functions
        // returning void.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    // Removing the display variables makes the program run without any display server, as it must
    // in a headless test run; the process gets at most 60 seconds.
    TCliRun Run(const QStringList& args)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(name);
        return RunCliProcess(args, FDir.filePath("Config.ini"), env, {}, 60000);
    }

    QTemporaryDir FDir;
};

// Counts only pixels of exactly this colour, so blended anti-aliased edge pixels are left out; the
// tests therefore check lower bounds only.
int CountColour(const QImage& image, QColor colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixelColor(x, y) == colour;
    return n;
}

TEST_F(PlotCommandTest, PngOfTheGivenSizeWithTheCurvesAndLimitsInTheirColours)
{
    // A flat first file at 25, a second file at 28: each a horizontal run of its colour.
    const QString a = Readings("kiln-a.lab", {25, 25, 25, 25, 25, 25, 25, 25, 25, 25});
    const QString b = Readings("kiln-b.lab", {28, 28, 28, 28, 28});
    const QString png = FDir.filePath("chart.png");
    const TCliRun r = Run({"plot", a, b, "-o", png, "--title", "Kilns"});
    ASSERT_EQ(r.Code, 0) << r.Err.toStdString();
    // No --size was given, so the default 1200x700 is reported; the 15 records are 10 from the
    // first file plus 5 from the second.
    EXPECT_EQ(r.Out, "size: 1200x700\nrecords: 15\n");
    const QImage image(png);
    ASSERT_EQ(image.size(), QSize(1200, 700));
    EXPECT_GT(CountColour(image, QColor(0xFF, 0x00, 0x00)), 300) << "the first file in red";
    EXPECT_GT(CountColour(image, QColor(0xFF, 0x00, 0xFF)), 150) << "the second in magenta";
    EXPECT_GT(CountColour(image, QColor(0x00, 0x00, 0xFF)), 200) << "the low limit line in its colour";
    // Where a reading is: the first file's readings lie on one row, left of the middle; the
    // second's (shorter) on a row above it, the row of the first is below the second's.
    int redRow = -1;
    int magentaRow = -1;
    // Scans one pixel column top-down for the first pixel of each curve colour; image rows grow
    // downwards, so a smaller row means a higher temperature.
    for (int y = 0; y < image.height(); ++y) {
        if (redRow < 0 && image.pixelColor(400, y) == QColor(0xFF, 0x00, 0x00))
            redRow = y;
        if (magentaRow < 0 && image.pixelColor(300, y) == QColor(0xFF, 0x00, 0xFF))
            magentaRow = y;
    }
    ASSERT_GE(redRow, 0);
    ASSERT_GE(magentaRow, 0);
    EXPECT_LT(magentaRow, redRow) << "28 is drawn above 25";
    // At x 1100, near the right edge, the magenta row holds no magenta, since the second file has
    // half as many readings.
    EXPECT_NE(image.pixelColor(1100, magentaRow), QColor(0xFF, 0x00, 0xFF)) << "the second file ends halfway";

    const QString small = FDir.filePath("small.png");
    ASSERT_EQ(Run({"plot", a, "-o", small, "--size", "300x200"}).Code, 0);
    EXPECT_EQ(QImage(small).size(), QSize(300, 200));
}

TEST_F(PlotCommandTest, SvgParsesWithPathDataAndPdfIsOnePageOfTheSize)
{
    const QString a = Readings("a.lab", {20, 21, 35, 36, 22, 18});
    const QString svg = FDir.filePath("chart.svg");
    TCliRun r = Run({"plot", a, "-o", svg});
    ASSERT_EQ(r.Code, 0) << r.Err.toStdString();
    QProcess python;
    // The script prints the root tag, the number of path elements and the longest d attribute;
    // with no paths max() raises an error, so the exit code check below fails.
    python.start("python3", {"-c",
                             "import sys, xml.dom.minidom as m\n"
                             "d = m.parse(sys.argv[1])\n"
                             "paths = [p.getAttribute('d') for p in d.getElementsByTagName('path')]\n"
                             "print(d.documentElement.tagName, len(paths), max(len(p) for p in paths))\n",
                             svg});
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QStringList parsed = QString::fromUtf8(python.readAllStandardOutput()).split(' ');
    ASSERT_EQ(parsed.size(), 3);
    EXPECT_EQ(parsed[0], "svg");
    EXPECT_GT(parsed[1].toInt(), 0);
    // The third field carries the trailing newline, hence trimmed.
    EXPECT_GT(parsed[2].trimmed().toInt(), 20) << "the curve is path data";

    const QString pdf = FDir.filePath("chart.pdf");
    r = Run({"plot", a, "-o", pdf, "--size", "800x500"});
    ASSERT_EQ(r.Code, 0) << r.Err.toStdString();
    EXPECT_EQ(PdfText::Pages(pdf), 1);
    // PageSize rounds the first page's size in points, so the --size of 800x500 must come back as
    // "800 x 500".
    EXPECT_EQ(PdfText::PageSize(pdf), "800 x 500");
}

} // namespace
