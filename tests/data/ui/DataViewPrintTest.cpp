#include "common/AppPaths.h"
#include "data/paint/PdfText.h"
#include "data/paint/ReportPainter.h"
#include "data/ui/DataChart.h"
#include "data/ui/PrinterSettings.h"
#include "data/ui/ReportPreview.h"
#include "data/ui/frmDataView.h"
#include "forms/frmBase.h"
#include "localization/core/LanguageResource.h"
#include "localization/ui/PublicHelper.h"
#include "settings/core/Option.h"
#include "support/DataViewFixture.h"
#include "support/DeviceNodes.h"
#include "support/TestHelpers.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString C = QStringLiteral("\u2103");

class DataViewPrintTest : public TDataViewFixture
{
protected:
    void SetUp() override
    {
        TDataViewFixture::SetUp();
        if (HasFatalFailure())
            return;
        // The shared printer writes PDF files here, in portrait.
        QPrinter& printer = PrinterSettings::Printer();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setPageOrientation(QPageLayout::Portrait);
        printer.setOutputFileName(Pdf());
        // The file printer asks for its file: the one the printer names, whose older print the
        // user has moved away (each test reads every print back).
        FDialogs->AnswerFiles([](QWidget*, bool, const QString&) {
            QString file = PrinterSettings::Printer().outputFileName();
            QFile::remove(file);
            return file;
        });
    }

    void TearDown() override
    {
        PrinterSettings::Printer().setOutputFileName(QString());
        TDataViewFixture::TearDown();
    }

    QString Pdf() const { return FDir.filePath("print.pdf"); }

    std::unique_ptr<TfrmDataView> NewView(int records)
    {
        std::unique_ptr<TfrmDataView> view(MakeForm<TfrmDataView>());
        for (int i = 0; i < records; ++i)
            view->AppendData(C, "0.95", "2024-04-03", QStringLiteral("14:%1:00").arg(i % 60, 2, 10, QChar('0')),
                             20.0 + i % 10);
        return view;
    }

    // Records that make a three-page report on the shared printer (the page count depends
    // only on the page and the fonts).
    static int RecordsForThreePages()
    {
        TReportPainter probe(TReportTexts(), TReportPainter::TContent{{"a"}, {}, 0, {}});
        probe.Layout(PrinterSettings::Printer());
        return probe.PageLayout().RowsOnFirstPage() + probe.PageLayout().RowsPerPage() + 2;
    }
};

TEST_F(DataViewPrintTest, ReportOfThreePagesShowsPageNumbersAndCreationDate)
{
    const QString created = QDate::currentDate().toString("yyyy-MM-dd");
    const int records = RecordsForThreePages();
    auto view = NewView(records);
    EXPECT_EQ(view->ReportTexts().FooterRight, QString::fromUtf8("Date\uFF1A") + created);

    ASSERT_TRUE(view->PrintReport(&PrinterSettings::Printer()));
    ASSERT_EQ(PdfText::Pages(Pdf()), 3);
    for (int page = 1; page <= 3; ++page) {
        SCOPED_TRACE(page);
        const QString text = PdfText::Text(Pdf(), page);
        EXPECT_TRUE(text.contains(QStringLiteral("%1 / 3").arg(page))) << text.right(120).toStdString();
        EXPECT_TRUE(text.contains(QString::fromUtf8("Date\uFF1A") + created)) << text.right(120).toStdString();
        EXPECT_TRUE(text.contains("RecNo MeaValue Unit Ems Time Date"));
    }
    EXPECT_TRUE(PdfText::Text(Pdf(), 1).contains("Temperature Report"));
    EXPECT_TRUE(PdfText::Text(Pdf(), 3).contains(QStringLiteral("%1 %2 ").arg(records).arg(20 + (records - 1) % 10)));
    EXPECT_TRUE(FMessages.isEmpty());
}

TEST_F(DataViewPrintTest, ChartPrintsLandscapeAndLeavesThePrinterAsItWas)
{
    auto view = NewView(30);
    view->resize(800, 500);
    QPrinter& printer = PrinterSettings::Printer();
    printer.setDocName("before");

    view->PrintChart();
    EXPECT_TRUE(FMessages.isEmpty());
    EXPECT_EQ(PdfText::Pages(Pdf()), 1);
    EXPECT_EQ(PdfText::PageSize(Pdf()), "842 x 595") << "A4 landscape";
    EXPECT_EQ(PdfText::Title(Pdf()), "Chart") << "the job's title";
    EXPECT_TRUE(PdfText::Text(Pdf()).contains("Data Analyze")) << "the chart, not an empty page";
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Portrait);
    EXPECT_EQ(printer.docName(), "before");
    const QString shots = qEnvironmentVariable("IRT_SCREENSHOT_DIR");
    if (!shots.isEmpty() && QDir().mkpath(shots)) {
        QFile::remove(shots + "/e2-chart-print.pdf");
        QFile::copy(Pdf(), shots + "/e2-chart-print.pdf");
    }
    // The hover hint and the chosen reading's mark stay off the paper; the mark is back on the
    // screen afterwards.
    view->Chart()->ShowTracer(3, 23, Qt::red, QStringLiteral("HoverHintText"));
    view->Chart()->ShowMark(5, 25);
    view->PrintChart();
    EXPECT_FALSE(PdfText::Text(Pdf()).contains("HoverHintText"));
    EXPECT_FALSE(view->Chart()->TracerShown());
    EXPECT_TRUE(view->Chart()->MarkShown());
    EXPECT_EQ(view->Chart()->MarkCoords(), QPointF(5, 25));
    // The next print on the printer is not shifted by the chart's margins (its footer stays
    // on the page).
    ASSERT_TRUE(view->PrintReport(&printer));
    EXPECT_TRUE(PdfText::Text(Pdf(), 1).contains("1 / 1")) << PdfText::Text(Pdf(), 1).right(80).toStdString();

    // A print that cannot start still gives the orientation back, and says why.
    printer.setOutputFileName(FDir.filePath("no/such/folder/chart.pdf"));
    view->PrintChart();
    EXPECT_EQ(FMessages.size(), 1);
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Portrait);

    // A printer set to landscape stays so; an empty chart still prints.
    FMessages.clear();
    printer.setOutputFileName(Pdf());
    printer.setPageOrientation(QPageLayout::Landscape);
    auto empty = NewView(0);
    empty->PrintChart();
    EXPECT_TRUE(FMessages.isEmpty());
    EXPECT_EQ(PdfText::PageSize(Pdf()), "842 x 595");
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);
    printer.setPageOrientation(QPageLayout::Portrait);
}

TEST_F(DataViewPrintTest, BusyViewPrintsNothingAndSaysWhy)
{
    auto view = NewView(5);
    bool previewSeen = true;
    QTimer::singleShot(0, view.get(), [&] {
        view->PrintChart();
        view->PrintData();
        previewSeen = view->PrintPreview() != nullptr;
    });
    ASSERT_TRUE(view->SaveData(FDir.filePath("busy.lab"), -1));
    EXPECT_EQ(FMessages, QStringList(2, "Save data is runing, operate fail!"));
    EXPECT_FALSE(QFile::exists(Pdf()));
    EXPECT_FALSE(previewSeen);
}

TEST_F(DataViewPrintTest, PreviewRunsBesideTheProgramAndClosesWithItsView)
{
    auto empty = NewView(0);
    empty->PrintData();
    EXPECT_EQ(empty->PrintPreview(), nullptr) << "an empty table prints no report";

    auto view = NewView(RecordsForThreePages());
    view->show();
    view->PrintData();
    QPointer<TReportPreview> preview = view->PrintPreview();
    ASSERT_TRUE(preview);
    EXPECT_TRUE(preview->isVisible());
    EXPECT_FALSE(preview->isModal());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the program goes on";
    EXPECT_EQ(preview->windowTitle(), "Temperature Report");
    EXPECT_EQ(preview->PageCount(), 3);
    preview->SetCurrentPage(99);
    EXPECT_EQ(preview->CurrentPage(), 2);

    // Printing from the preview prints the whole report on the shared printer.
    ASSERT_TRUE(preview->PrintReport());
    EXPECT_EQ(PdfText::Pages(Pdf()), 3);
    EXPECT_TRUE(PdfText::Text(Pdf(), 2).contains("2 / 3"));

    // A page set-up lays the report out again from the grid as it is now.
    PrinterSettings::Printer().setPageOrientation(QPageLayout::Landscape);
    view->AppendData(C, "0.95", "2024-04-03", "15:00:00", 21.0);
    preview->Rebuild();
    EXPECT_GT(preview->PageCount(), 3);
    PrinterSettings::Printer().setPageOrientation(QPageLayout::Portrait);
    preview->Rebuild();
    preview->SetCurrentPage(0);

    // The preview follows the table: after a clear it shows no record that is gone.
    auto other = NewView(RecordsForThreePages());
    other->PrintData();
    QPointer<TReportPreview> follows = other->PrintPreview();
    ASSERT_TRUE(follows);
    follows->SetCurrentPage(2);
    other->ClearData();
    QApplication::processEvents();
    EXPECT_EQ(follows->PageCount(), 1);
    EXPECT_EQ(follows->CurrentPage(), 0);
    EXPECT_FALSE(follows->grab().isNull());
    other->AppendData(C, "0.95", "2024-04-03", "15:00:00", 21.0);
    other->AppendData(C, "0.95", "2024-04-03", "15:00:01", 21.5);
    QApplication::processEvents();
    EXPECT_EQ(follows->PageCount(), 1);
    other.reset();

    // Asking again replaces the preview instead of stacking a second one.
    view->PrintData();
    EXPECT_TRUE(preview.isNull());
    preview = view->PrintPreview();
    ASSERT_TRUE(preview);

    const QString shots = qEnvironmentVariable("IRT_SCREENSHOT_DIR");
    if (!shots.isEmpty()) {
        QDir().mkpath(shots);
        preview->resize(900, 760);
        for (int i = 0; i < 10; ++i)
            QApplication::processEvents();
        preview->grab().save(shots + "/e2-print-preview.png");
    }

    view.reset();
    EXPECT_TRUE(preview.isNull()) << "the preview goes with its view";
    QApplication::processEvents();
    EXPECT_TRUE(FMessages.isEmpty());
}

// A printer that writes a file asks for the file's name every time, never prints into the
// file printed last without asking, and replaces an existing file only when the user agrees.
TEST_F(DataViewPrintTest, PrintingToAFileAsksForItsNameAndBeforeReplacingOne)
{
    auto view = NewView(30);
    view->resize(800, 500);
    QPrinter& printer = PrinterSettings::Printer();
    const QString report = FDir.filePath("report.pdf");
    ASSERT_TRUE(view->PrintReport(&printer));
    ASSERT_TRUE(QFile::rename(Pdf(), report));
    const QByteArray reportBytes = readBytes(report);
    printer.setOutputFileName(report); // the file printed last

    QStringList asked;
    QString chosen;
    FDialogs->AnswerFiles([&](QWidget*, bool save, const QString& filter) {
        asked << (QString(save ? "save " : "open ") + filter);
        return chosen;
    });
    // Cancelled: nothing printed, nothing said.
    view->PrintChart();
    EXPECT_EQ(asked, QStringList{"save *.pdf"});
    EXPECT_TRUE(FMessages.isEmpty());
    EXPECT_EQ(readBytes(report), reportBytes);

    // The report's file chosen again: the user is asked, and "no" keeps the report.
    chosen = report;
    FAnswer = TPublicHelper::IDNO;
    view->PrintChart();
    ASSERT_EQ(FMessages, QStringList{report + " already exists. Do you want to replace it?"});
    EXPECT_EQ(FFlags.value(0), TPublicHelper::MB_YESNO | TPublicHelper::MB_ICONQUESTION);
    EXPECT_EQ(readBytes(report), reportBytes);

    // A new name typed without extension: the chart goes there as a PDF, the report stays.
    FMessages.clear();
    chosen = FDir.filePath("chart");
    view->PrintChart();
    EXPECT_TRUE(FMessages.isEmpty()) << FMessages.join('\n').toStdString();
    const QString chart = FDir.filePath("chart.pdf");
    EXPECT_EQ(PdfText::PageSize(chart), "842 x 595");
    EXPECT_TRUE(PdfText::Text(chart).contains("Data Analyze"));
    EXPECT_EQ(readBytes(report), reportBytes);

    // "Yes" replaces it, with a complete print.
    chosen = report;
    FAnswer = TPublicHelper::IDYES;
    view->PrintChart();
    EXPECT_EQ(FMessages.size(), 1);
    EXPECT_EQ(PdfText::Title(report), "Chart");

    // The report's preview asks as well.
    view->PrintData();
    ASSERT_TRUE(view->PrintPreview());
    asked.clear();
    chosen.clear();
    EXPECT_FALSE(view->PrintPreview()->PrintReport());
    EXPECT_EQ(asked, QStringList{"save *.pdf"});
    EXPECT_EQ(PdfText::Title(report), "Chart");
    chosen = FDir.filePath("preview.pdf");
    EXPECT_TRUE(view->PrintPreview()->PrintReport());
    EXPECT_TRUE(PdfText::Text(chosen).contains("Temperature Report"));
    EXPECT_EQ(FMessages.size(), 1);

    // A device is printed into, without a question, and stays a device; a full one says so.
    const QString null = FDir.filePath("null");
    const QString full = FDir.filePath("full");
    ASSERT_TRUE(DeviceNodes::MakeCharDevice(null, DeviceNodes::TKind::Null));
    ASSERT_TRUE(DeviceNodes::MakeCharDevice(full, DeviceNodes::TKind::Full));
    FMessages.clear();
    chosen = null;
    view->PrintChart();
    EXPECT_TRUE(FMessages.isEmpty()) << FMessages.join('\n').toStdString();
    chosen = full;
    view->PrintChart();
    EXPECT_EQ(FMessages, QStringList{QStringLiteral("Cannot write \"%1\": No space left on device").arg(full)});
    EXPECT_FALSE(QFileInfo(null).isFile());
    EXPECT_FALSE(QFileInfo(full).isFile());
    EXPECT_FALSE(QFile::exists(null + ".pdf"));
    EXPECT_FALSE(QFile::exists(full + ".pdf"));
}

// The summary page: a check box of the preview, off at first (the report as it always was),
// remembered in the options; on, the report begins with the figures of the files and the
// chart, in the window's print path as in the preview.
TEST_F(DataViewPrintTest, SummaryPageIsAChoiceOfThePreviewRememberedAndPrinted)
{
    TOptionValues options = FOption->Value();
    options.CompanyName = "ACME Kilns";
    options.LowTempAlarm = 19.5;
    options.HighTempAlarm = 30;
    FOption->SetValue(options);
    auto lab = [this](const QString& name, const QList<double>& values, const QString& day) {
        QByteArray bytes;
        for (int i = 0; i < values.size(); ++i)
            bytes += QStringLiteral("%1,08:00:%2,%3,0.95,").arg(day).arg(i, 2, 10, QChar('0')).arg(values[i]).toLatin1()
                     + "\xA1\xE6\r\n";
        QString path = FDir.filePath(name);
        writeBytes(path, bytes);
        return path;
    };
    std::unique_ptr<TfrmDataView> view(MakeForm<TfrmDataView>());
    ASSERT_TRUE(view->OpenData(lab("kiln-a.lab", {20, 21, 35, 36, 22, 18}, "2024-04-03")));
    ASSERT_TRUE(view->OpenData(lab("kiln-b.lab", {40, 19}, "2024-04-05")));
    view->show();

    // Off: the report as it was, and the check box says so.
    ASSERT_TRUE(view->PrintReport(&PrinterSettings::Printer()));
    ASSERT_EQ(PdfText::Pages(Pdf()), 1);
    const QString plain = PdfText::Text(Pdf(), 1);
    EXPECT_TRUE(plain.contains("RecNo MeaValue Unit Ems Time Date")) << plain.toStdString();
    view->PrintData();
    QPointer<TReportPreview> preview = view->PrintPreview();
    ASSERT_TRUE(preview);
    QCheckBox* box = preview->SummaryBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), "Summary page");
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(preview->PageCount(), 1);

    // On: one page more, and the choice is kept in Config.ini at once.
    box->setChecked(true);
    EXPECT_TRUE(FOption->Value().View.ReportSummary);
    EXPECT_TRUE(readBytes(FDir.filePath("Config.ini")).contains("ReportSummary=1"));
    EXPECT_EQ(preview->PageCount(), 2);
    ASSERT_TRUE(preview->PrintReport());
    ASSERT_EQ(PdfText::Pages(Pdf()), 2);
    const QString first = PdfText::Text(Pdf(), 1);
    for (const QString& expected : {
             QString("Temperature Report"),
             QString("Company: ACME Kilns"),
             QString("Files: kiln-a.lab, kiln-b.lab"),
             QString("Period: 2024-04-03 08:00:00 .. 2024-04-05 08:00:01"),
             QString("Records: 8"),
             QString("Alarm limits: Low 19.5 %1 High 30.0 %1").arg(C),
             QString("Alarms: 4 (High 2, Low 2)"),
             QString("File Records Min (%1) Max (%1) Avg (%1) Alarms").arg(C),
             QString("kiln-a.lab 6 18.0 36.0 25.3 2"),
             QString("kiln-b.lab 2 19.0 40.0 29.5 2"),
             QString("1 / 2"),
         })
        EXPECT_TRUE(first.contains(expected)) << expected.toStdString() << "\n in: " << first.toStdString();
    QString second = PdfText::Text(Pdf(), 2);
    QString alone = plain;
    EXPECT_EQ(second.replace("2 / 2", "#"), alone.replace("1 / 1", "#")) << "the table's page as before";

    // The window's own print path follows the choice, also in a view made later.
    ASSERT_TRUE(view->PrintReport(&PrinterSettings::Printer()));
    EXPECT_EQ(PdfText::Pages(Pdf()), 2);
    view->PrintData();
    preview = view->PrintPreview();
    ASSERT_TRUE(preview && preview->SummaryBox());
    EXPECT_TRUE(preview->SummaryBox()->isChecked());

    const QString shots = qEnvironmentVariable("IRT_SCREENSHOT_DIR");
    if (!shots.isEmpty()) {
        QDir().mkpath(shots);
        preview->resize(900, 1000);
        for (int i = 0; i < 10; ++i)
            QApplication::processEvents();
        preview->grab().save(shots + "/summary-preview.png");
        QFile::copy(Pdf(), shots + "/summary-window.pdf");
    }

    // Off again: the report as it always was.
    preview->SummaryBox()->setChecked(false);
    EXPECT_FALSE(FOption->Value().View.ReportSummary);
    EXPECT_EQ(preview->PageCount(), 1);
    ASSERT_TRUE(view->PrintReport(&PrinterSettings::Printer()));
    EXPECT_EQ(PdfText::Text(Pdf(), 1), plain);
    EXPECT_TRUE(FMessages.isEmpty()) << FMessages.join('\n').toStdString();
}

// The summary page in Chinese: its labels from the language file, the glyphs in the PDF (read
// back as text, so the font had them).
TEST_F(DataViewPrintTest, SummaryPageSpeaksTheLanguageOfTheView)
{
    AppPaths::SetLanguageDirsOverride({QStringLiteral(IRT_SOURCE_DIR "/language")});
    LanguageState::DoneLanguageState();
    LanguageState::SetCurrentLanguage("chinese");
    TOptionValues options = FOption->Value();
    options.CompanyName = "ACME";
    options.LowTempAlarm = 19.5;
    options.HighTempAlarm = 30;
    options.View.ReportSummary = true;
    FOption->SetValue(options);
    QByteArray bytes;
    const double values[] = {20, 21, 35, 36, 22, 18};
    for (int i = 0; i < 6; ++i)
        bytes += QStringLiteral("2024-04-03,08:00:0%1,%2,0.95,").arg(i).arg(values[i]).toLatin1() + "\xA1\xE6\r\n";
    writeBytes(FDir.filePath("kiln.lab"), bytes);
    bytes.replace("2024-04-03", "2024-04-04");
    writeBytes(FDir.filePath("kiln-2.lab"), bytes);
    {
        std::unique_ptr<TfrmDataView> view(MakeForm<TfrmDataView>());
        ASSERT_TRUE(view->OpenData(FDir.filePath("kiln.lab")));
        ASSERT_TRUE(view->OpenData(FDir.filePath("kiln-2.lab")));
        ASSERT_TRUE(view->PrintReport(&PrinterSettings::Printer()));
        const QString first = PdfText::Text(Pdf(), 1);
        for (const char* expected : {"温度报表", "公司: ACME", "文件: kiln.lab, kiln-2.lab", "记录数: 12",
                                     "报警次数: 4 (上限 2, 下限 2)", "第1页 共2页"})
            EXPECT_TRUE(first.contains(QString::fromUtf8(expected))) << expected << "\n in: " << first.toStdString();
        const QString shots = qEnvironmentVariable("IRT_SCREENSHOT_DIR");
        if (!shots.isEmpty()) {
            QDir().mkpath(shots);
            QFile::remove(shots + "/summary-window-zh.pdf");
            QFile::copy(Pdf(), shots + "/summary-window-zh.pdf");
        }
    }
    LanguageState::SetCurrentLanguage(QString());
    LanguageState::DoneLanguageState();
    AppPaths::SetLanguageDirsOverride({});
}

} // namespace
