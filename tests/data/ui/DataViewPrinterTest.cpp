/*
 * Tests TDataViewPrinter by printing table reports, charts and single pages into PDF files and
 * reading back their text, page count, page size and title through PdfText. Each printer gets a
 * translation lookup, a file chooser and a dialog provider from the fixture, and each of them
 * records what it was asked. A test can then check the filter requested, the messages shown and
 * their flags. The cases cover a three-row report, and a landscape chart page after which the
 * caller's printer and chart are as before. They also cover the choose, replace and fail path of
 * RunPrint, and a preview that follows its data set and is deleted with it or with the printer.
 */
#include "data/ui/DataViewPrinter.h"

#include "data/core/DataSet.h"
#include "data/core/MeasureTable.h"
#include "data/core/ReportLayout.h"
#include "data/paint/PdfText.h"
#include "data/ui/DataChart.h"
#include "data/ui/ReportPreview.h"
#include "localization/ui/PublicHelper.h"
#include "support/FakeDialogs.h"
#include "support/TestHelpers.h"

#include <QAction>
#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QPrinter>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Unit text given with each appended reading and expected back inside the printed rows.
const QString C = QStringLiteral("\u2103");

// A printer of its own writing PDF files in portrait, no view: what is printed is handed over.
// The file chooser answers FChosen; message boxes, asked through FDialogs, do not show, their texts and flags are kept
// and they answer FAnswer; texts come from FTranslations where it has them.
class DataViewPrinterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every file a test writes lives in this folder; without it FChosen would name nothing
        // usable, so the test stops here.
        ASSERT_TRUE(FDir.isValid());
        // The lambda appends text and flags in call order, so FFlags lines up index by index with
        // FMessages, and it replies with whatever FAnswer holds at the moment of the call.
        FDialogs.OnMessage = [this](const QString& text, const QString&, int flags) {
            FMessages << text;
            FFlags << flags;
            return FAnswer;
        };
        // PDF output lets the tests read the printed pages back from the chosen file; A4 portrait
        // is the state the chart test expects to find again after its landscape page.
        FPrinter.setOutputFormat(QPrinter::PdfFormat);
        FPrinter.setPageSize(QPageSize(QPageSize::A4));
        FPrinter.setPageOrientation(QPageLayout::Portrait);
        // Default answer of the file chooser; cases overwrite it, and the cancelled case returns a
        // null name instead.
        FChosen = FDir.filePath("print.pdf");
    }

    // The chooser lambda logs "filter | suffix" for each call and returns FChosen as it stands at
    // that moment, so one printer can be reused while a test changes FChosen between prints.
    std::unique_ptr<TDataViewPrinter> NewPrinter(QWidget* parent = nullptr)
    {
        return std::make_unique<TDataViewPrinter>(
            parent, TDataViewTexts([this](const QString& key, const QString& defaultText) {
                return FTranslations.value(key, defaultText);
            }),
            [this](const QString& filter, const QString& suffix) {
                FAsked << filter + " | " + suffix;
                return FChosen;
            },
            [this]() -> TUserDialogs& { return FDialogs; });
    }

    // The report's texts as a view in another language would have them.
    static TReportTexts Texts()
    {
        // FooterLeft holds the &[Page] and &[Pages] fields, which the first test expects to read
        // back as "page 1 de 1" on a one-page report.
        TReportTexts texts;
        texts.Title = "Four\u00e9 4";
        texts.FooterLeft = "page &[Page] de &[Pages]";
        texts.FooterRight = "le 2024-04-03";
        return texts;
    }

    // Reading i is timed 14:ii:00 with value 20.5 + i, so after three readings the last is 22.5 at
    // 14:02:00, record number 3, the row the first test looks for.
    void Append(TDataSet& data, int records)
    {
        for (int i = 0; i < records; ++i)
            data.AppendReading(C, "0.95", "2024-04-03", QStringLiteral("14:%1:00").arg(i, 2, 10, QChar('0')), 20.5 + i,
                               0, TMeasureTable::Celsius);
    }

    // Paints one page holding text.
    static std::function<bool(QPrinter&)> Page(const QString& text)
    {
        // The results of begin and end become the callback's result, so a device that cannot be
        // opened counts as a failed paint for RunPrint.
        return [text](QPrinter& device) {
            QPainter painter;
            if (!painter.begin(&device))
                return false;
            painter.drawText(100, 100, text);
            return painter.end();
        };
    }

    QTemporaryDir FDir;
    // Shared printer handed to every print call; its orientation and document name are what
    // PrintChart must leave as it found them.
    QPrinter FPrinter{QPrinter::ScreenResolution};
    TFakeDialogs FDialogs;
    QStringList FMessages;
    QList<int> FFlags;
    // OK is the default reply; tests that need yes or no set FAnswer before the call that asks.
    int FAnswer = TPublicHelper::IDOK;
    QHash<QString, QString> FTranslations;
    QString FChosen;
    QStringList FAsked;
};

// Three readings fit one page; the titles given replace the column headings, and the row text
// fixes the column order: record number, value, unit, the 0.95 text, time, date.
TEST_F(DataViewPrinterTest, TheReportOfATableWithTheTextsAndTitlesGiven)
{
    TDataSet data;
    Append(data, 3);
    auto printer = NewPrinter();
    ASSERT_TRUE(printer->PrintReport(FPrinter, Texts(), data.Table(), {"No", "Valeur", "U", "E", "Heure", "Jour"}));
    // Exactly one chooser call, asking for a PDF name with the pdf suffix.
    EXPECT_EQ(FAsked, QStringList{"*.pdf | pdf"});
    EXPECT_TRUE(FMessages.isEmpty()) << FMessages.join('\n').toStdString();
    const QString text = PdfText::Text(FChosen);
    EXPECT_EQ(PdfText::Pages(FChosen), 1);
    EXPECT_TRUE(text.contains("Four\u00e9 4")) << text.toStdString();
    EXPECT_TRUE(text.contains("No Valeur U E Heure Jour")) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("3 22.5 %1 0.95 14:02:00 2024-04-03").arg(C))) << text.toStdString();
    // The footer fields are filled: one page, so both page number and page count read 1.
    EXPECT_TRUE(text.contains("page 1 de 1")) << text.toStdString();
    EXPECT_TRUE(text.contains("le 2024-04-03")) << text.toStdString();
}

// The chart is printed alone on a landscape page titled "Chart", yet afterwards FPrinter is
// portrait again with its old document name, and the chart's mark is still shown at the same
// point.
TEST_F(DataViewPrinterTest, TheChartGivenOnOneLandscapePage)
{
    TDataChart chart;
    chart.resize(800, 500);
    chart.SetTitleText("Kiln chart");
    chart.ShowMark(1, 21);
    FPrinter.setDocName("before");
    auto printer = NewPrinter();
    ASSERT_TRUE(printer->PrintChart(FPrinter, chart));
    // 842 x 595 points is A4 turned landscape, although FPrinter was set to portrait.
    EXPECT_EQ(PdfText::PageSize(FChosen), "842 x 595");
    EXPECT_EQ(PdfText::Title(FChosen), "Chart");
    EXPECT_TRUE(PdfText::Text(FChosen).contains("Kiln chart"));
    // Checked after the print, so a later report through the same FPrinter still comes out
    // portrait.
    EXPECT_EQ(FPrinter.pageLayout().orientation(), QPageLayout::Portrait);
    EXPECT_EQ(FPrinter.docName(), "before");
    EXPECT_TRUE(chart.MarkShown());
    EXPECT_EQ(chart.MarkCoords(), QPointF(1, 21));
}

// A printer that writes a file asks for the name every time, adds ".pdf", asks before
// replacing a file and tells why a print failed, in the language of the texts given.
TEST_F(DataViewPrinterTest, AsksForTheFileAndTellsWhyInTheLanguageGiven)
{
    // The %s in the prompt becomes the chosen path, as the expected message of the "kept" case
    // shows.
    FTranslations["Message.PrintFileExistsPrompt"] = "%s existe d\u00e9j\u00e0.";
    FTranslations["Message.PrintFailed"] = "L'imprimante refuse.";
    const QString old = FDir.filePath("old.pdf");
    writeBytes(old, "old print");
    auto printer = NewPrinter();
    // Each case sets what the chooser returns, the reply to the replace question and whether the
    // page callback succeeds, and then gives what must follow: the result, the file written and
    // the messages in order.
    const struct
    {
        const char* Case;
        QString Chosen;
        int Answer;
        bool Paints;
        bool Printed;
        QString Written;
        QStringList Told;
    } cases[] = {
        {"cancelled", QString(), TPublicHelper::IDYES, true, false, QString(), {}},
        {"no extension", FDir.filePath("new"), TPublicHelper::IDYES, true, true, FDir.filePath("new.pdf"), {}},
        {"kept", old, TPublicHelper::IDNO, true, false, QString(), {old + " existe d\u00e9j\u00e0."}},
        {"failed",
         old,
         TPublicHelper::IDYES,
         false,
         false,
         QString(),
         {old + " existe d\u00e9j\u00e0.", "L'imprimante refuse."}},
    };
    // One printer serves every case, and FAsked holds a single entry each time, so the name is
    // asked for on every print, not remembered from the last one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        FAsked.clear();
        FMessages.clear();
        FChosen = c.Chosen;
        FAnswer = c.Answer;
        // In the failing case the callback paints nothing and returns false; the failure message
        // then follows the replace question, and old.pdf keeps its bytes.
        const bool printed = printer->RunPrint(
            FPrinter, c.Paints ? Page("page one") : [](QPrinter&) { return false; });
        EXPECT_EQ(printed, c.Printed);
        EXPECT_EQ(FAsked, QStringList{"*.pdf | pdf"});
        EXPECT_EQ(FMessages, c.Told);
        if (!c.Written.isEmpty()) {
            EXPECT_TRUE(PdfText::Text(c.Written).contains("page one"));
        }
        // In every case, even "failed" where replacing was allowed, the existing file's bytes
        // survive.
        EXPECT_EQ(readBytes(old), "old print");
    }
    // Only the last message, the print failure, is checked for a plain OK button with an error
    // icon.
    EXPECT_EQ(FFlags.last(), TPublicHelper::MB_OK | TPublicHelper::MB_ICONERROR);
}

// The preview is non-modal and parented to the view. It prints with the data and titles of the
// moment, lays out again after a clear and is replaced by a second ShowPreview. It is deleted with
// its data set or with the printer.
TEST_F(DataViewPrinterTest, PreviewFollowsItsDataSetAndGoesWithThePrinterOrTheData)
{
    FTranslations["String.PreviewPrint"] = "Imprimer";
    QWidget view;
    auto data = std::make_unique<TDataSet>();
    Append(*data, 3);
    QStringList titles{"No", "Valeur", "U", "E", "Heure", "Jour"};
    auto printer = NewPrinter(&view);
    // Titles come through a callback, so edits to titles reach later prints; the QPointer lets the
    // test see the moment the preview is deleted.
    QPointer<TReportPreview> preview = printer->ShowPreview(FPrinter, *data, Texts(), [&titles] { return titles; });
    ASSERT_TRUE(preview);
    EXPECT_EQ(printer->Preview(), preview.data());
    EXPECT_EQ(preview->parentWidget(), &view);
    EXPECT_TRUE(preview->isVisible());
    EXPECT_FALSE(preview->isModal());
    EXPECT_EQ(preview->windowTitle(), "Four\u00e9 4");
    EXPECT_EQ(preview->PrintAction()->text(), "Imprimer");
    EXPECT_EQ(preview->PageCount(), 1);

    // Printed from the preview: through the name asked for, with the data and titles of now.
    Append(*data, 2);
    // Append numbers from 0 again, so the two new readings are 20.5 and 21.5, and the fifth record
    // reads "5 21.5".
    titles[1] = "Temp\u00e9rature";
    ASSERT_TRUE(preview->PrintReport());
    EXPECT_EQ(FAsked, QStringList{"*.pdf | pdf"});
    const QString text = PdfText::Text(FChosen);
    EXPECT_TRUE(text.contains("No Temp\u00e9rature U E Heure Jour")) << text.toStdString();
    EXPECT_TRUE(text.contains("5 21.5 ")) << text.toStdString();

    // A clear lays it out again.
    data->Clear();
    // The relayout after Clear is checked only once pending events have run.
    QApplication::processEvents();
    EXPECT_EQ(preview->PageCount(), 1);
    // An empty data set still lays out as one page, and the first page is current.
    EXPECT_EQ(preview->CurrentPage(), 0);

    // Asked again: the new one replaces the old. It goes with the data set it shows...
    printer->ShowPreview(FPrinter, *data, Texts(), {});
    EXPECT_TRUE(preview.isNull());
    preview = printer->Preview();
    ASSERT_TRUE(preview);
    // Destroying the data set deletes the preview showing it and leaves printer->Preview() null.
    data.reset();
    EXPECT_TRUE(preview.isNull());
    EXPECT_EQ(printer->Preview(), nullptr);

    // ... and with the printing that opened it.
    TDataSet other;
    Append(other, 1);
    preview = printer->ShowPreview(FPrinter, other, Texts(), {});
    ASSERT_TRUE(preview);
    // Destroying the printer deletes its preview too; no message box was raised during the whole
    // test.
    printer.reset();
    EXPECT_TRUE(preview.isNull());
    EXPECT_TRUE(FMessages.isEmpty()) << FMessages.join('\n').toStdString();
}

} // namespace
