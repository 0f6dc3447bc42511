/*
 * Tests ExportDataSetToXls, which takes fields and records from a TExportTable (here
 * TMeasureTableExport over a TMeasureTable, with a decimal separator and optional group), picks
 * columns from a parameter string and writes cells through a TWorkbookWriter. Real files written
 * by the default writer are read back with ReadWorkbook; TMemoryWriter is injected through
 * TExportOptions to record cells, drop characters or fail on demand. The cases cover styling and
 * file mode, decimal separators under a comma locale, column choice, unit symbol fallback, keeping
 * the old file on failure or cancel, pipes, the row limit and group filters. Leftovers confirms no
 * stray file is left in the folder.
 */
#include "data/core/WorkbookExport.h"

#include "data/core/LabFile.h"
#include "support/TestHelpers.h"
#include "support/WorkbookReader.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <clocale>
#include <map>
#include <sys/stat.h>

using namespace ExportXlsUtils;

namespace {

// Unit symbols shared by the tests.
const QString C = QStringLiteral("℃");
const QString F = QStringLiteral("℉");

// Three readings of group 0; the cursor on the last.
void FillThree(TMeasureTable& t)
{
    // The third record differs in emissivity, and its value 100 shows how a whole number is
    // written.
    t.Append(C, "0.95", "2024-04-03", "14:05:33", 25.3, 0);
    t.Append(C, "0.95", "2024-04-03", "14:05:34", -3.5, 0);
    t.Append(C, "0.9", "2024-04-03", "14:05:35", 100, 0);
}

// A workbook in memory that keeps only what `keeps` lets through (a cell it cannot hold gets
// "?" for each character it loses), with failures on demand.
class TMemoryWriter : public TWorkbookWriter
{
public:
    // Decides per code point what the writer can hold; by default everything.
    std::function<bool(char32_t)> Keeps = [](char32_t) { return true; };
    // Compared with Cells before it is incremented, so it counts calls from zero; -1 never
    // matches.
    qint64 FailAtCell = -1; // SetText fails on this call
    bool FailSave = false;
    int Creates = 0;
    int Saves = 0;
    // Counts every SetText call, failed or unremembered ones included.
    qint64 Cells = 0;
    std::map<std::pair<quint32, quint16>, std::string> Sheet;
    // Off lets a huge export count cells without storing them.
    bool RememberCells = true;

    bool Create(const QString&) override
    {
        ++Creates;
        return true;
    }
    bool SetText(quint32 row, quint16 column, const std::string& utf8, TCellStyle) override
    {
        // With FailAtCell 10, the eleventh call fails.
        if (Cells++ == FailAtCell)
            return false;
        if (!RememberCells)
            return true;
        QString kept;
        // Works by code point, so a character outside the BMP becomes a single "?".
        for (char32_t ch : QString::fromStdString(utf8).toUcs4())
            kept += Keeps(ch) ? QString::fromUcs4(&ch, 1) : QStringLiteral("?");
        Sheet[{row, column}] = kept.toStdString();
        return true;
    }
    std::string Text(quint32 row, quint16 column) const override
    {
        const auto it = Sheet.find({row, column});
        // An unwritten cell reads as empty text.
        return it == Sheet.end() ? std::string() : it->second;
    }
    bool Save() override
    {
        ++Saves;
        // A failed save is still counted.
        return !FailSave;
    }
    void Discard() override {}
    QString ErrorText() const override { return QStringLiteral("the disk is full"); }
};

// A table of one field and any number of records, none of them held anywhere.
class TCountedTable : public TExportTable
{
public:
    // Holds only a count; every record's only field reads "1".
    explicit TCountedTable(qint64 count) : FCount(count) {}
    QList<TField> Fields() const override { return {{"N", "N", true}}; }
    qint64 RecordCount() const override { return FCount; }
    // At position 0 an export without ExportAllData still starts at the first record and covers
    // all FCount records.
    qint64 CurrentPosition() const override { return 0; }
    void FieldText(qint64, int, std::string& out) const override { out = "1"; }

private:
    qint64 FCount;
};

// Files in dir other than the ones named.
QStringList Leftovers(const QString& dir, const QStringList& expected)
{
    QStringList extra;
    // Hidden files are listed too, so a dot-named temporary file also counts as a leftover.
    for (const QString& name : QDir(dir).entryList(QDir::Files | QDir::Hidden))
        if (!expected.contains(name))
            extra << name;
    return extra;
}

TEST(WorkbookExport, ThreeRecordsGiveAStyledSheetOfTextCells)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("out.xls");
    TMeasureTable t;
    FillThree(t);
    // The export starts at the cursor unless told otherwise, so the cursor goes to the first
    // record to take all three.
    t.First();
    const TExportResult r = ExportDataSetToXls(TMeasureTableExport(t, "."), file, {});
    ASSERT_TRUE(r.Ok()) << r.ErrorText.toStdString();
    EXPECT_EQ(r.Rows, 3);

    const TWorkbook book = ReadWorkbook(file);
    ASSERT_TRUE(book.Error.isEmpty()) << book.Error.toStdString();
    EXPECT_EQ(book.Sheets, QStringList{"Sheet1"});
    // A header row plus three records, seven fields.
    ASSERT_EQ(book.RowCount(), 4);
    ASSERT_EQ(book.ColumnCount(), 7);
    EXPECT_EQ(book.RowValues(0), (QStringList{"RecNo", "MeaValue", "Unit", "Ems", "Time", "Date", "DataGroupIndex"}));
    EXPECT_EQ(book.RowValues(1), (QStringList{"1", "25.3", C, "0.95", "14:05:33", "2024-04-03", "0"}));
    EXPECT_EQ(book.RowValues(2), (QStringList{"2", "-3.5", C, "0.95", "14:05:34", "2024-04-03", "0"}));
    // Value 100 keeps no decimals; the emissivity text passes through as given.
    EXPECT_EQ(book.RowValues(3), (QStringList{"3", "100", C, "0.9", "14:05:35", "2024-04-03", "0"}));
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 7; ++col) {
            const TWorkbookCell& c = book.Cell(row, col);
            SCOPED_TRACE(QStringLiteral("row %1 column %2").arg(row).arg(col).toStdString());
            EXPECT_EQ(c.Type, "s"); // numbers too are text
            EXPECT_EQ(c.Border, "thin thin thin thin");
            EXPECT_EQ(c.Bold, row == 0);
            // Only the header is bold with a grey solid fill; every cell has a thin border.
            EXPECT_EQ(c.Fill, row == 0 ? "solid:FFC0C0C0" : "");
        }
    }
    // No temporary file survives a successful export.
    EXPECT_EQ(Leftovers(dir.path(), {"out.xls"}), QStringList());

    // Readable by others as any new file is (here the umask allows it), not only by its owner.
    const mode_t mask = ::umask(022);
    // Under umask 022 a new file should come out 0644, as the check below expects.
    ASSERT_TRUE(ExportDataSetToXls(TMeasureTableExport(t, "."), dir.filePath("new.xlsx"), {}).Ok());
    ::umask(mask);
    struct stat st
    {};
    ASSERT_EQ(::stat(QFile::encodeName(dir.filePath("new.xlsx")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(WorkbookExport, ValuesTakeTheGivenDecimalSeparatorWhileTheLabFileKeepsAPoint)
{
    QTemporaryDir dir;
    TMeasureTable t;
    FillThree(t);
    t.First();
    // A comma separator applies to the value cells only.
    ASSERT_TRUE(ExportDataSetToXls(TMeasureTableExport(t, ","), dir.filePath("a.xlsx"), {}).Ok());
    const TWorkbook book = ReadWorkbook(dir.filePath("a.xlsx"));
    ASSERT_EQ(book.RowCount(), 4) << book.Error.toStdString();
    EXPECT_EQ(book.Cell(1, 1).Value, "25,3");
    EXPECT_EQ(book.Cell(2, 1).Value, "-3,5");
    EXPECT_EQ(book.Cell(3, 1).Value, "100");
    // The lab file encoding of the same table still uses a point.
    EXPECT_TRUE(TLabFile::Encode(t, -1).contains(",25.3,"));
}

// Qt sets the C library's locale from the user's settings. Under a decimal comma the cells
// take the user's comma while the sheet's own numbers (its page margins) keep the point a
// reader expects, and the user's locale is the same after the export.
TEST(WorkbookExport, UnderADecimalCommaLocaleTheSheetIsReadable)
{
    // Fails with a message when the German locale is not installed.
    ASSERT_TRUE(LocaleInstalled("de_DE.UTF-8")) << LocaleMissing("de_DE.UTF-8");
    // Keeps the process in the German locale for the rest of the test.
    const ProcessLocaleGuard german("de_DE.UTF-8");
    ASSERT_TRUE(german.Ok()) << LocaleMissing("de_DE.UTF-8");
    QTemporaryDir dir;
    TMeasureTable t;
    FillThree(t);
    t.First();
    const TExportResult r = ExportDataSetToXls(TMeasureTableExport(t, ","), dir.filePath("a.xlsx"), {});
    ASSERT_TRUE(r.Ok()) << r.ErrorText.toStdString();
    // After the export the C library still uses the user's comma.
    EXPECT_EQ(std::string(::localeconv()->decimal_point), ",");

    const TWorkbook book = ReadWorkbook(dir.filePath("a.xlsx"));
    ASSERT_TRUE(book.Error.isEmpty()) << book.Error.toStdString();
    // The sheet's own numbers are written with points despite the locale.
    EXPECT_EQ(book.PageMargins, "0.7 0.7 0.75 0.75 0.3 0.3");
    ASSERT_EQ(book.RowCount(), 4);
    EXPECT_EQ(book.RowValues(1).mid(0, 4), (QStringList{"1", "25,3", C, "0.95"}));
}

TEST(WorkbookExport, ParametersChooseColumnsTitlesAndFirstRecord)
{
    // Parameter names and field names match in any case, as the lower-case variants show.
    const struct
    {
        const char* params;
        QStringList header;
        QStringList firstRow;
        int rows;
    } cases[] = {
        // The cursor stands on the second record.
        {"Fields=MeaValue:Temperature,Date;ExportAllData", {"Temperature", "Date"}, {"25.3", "2024-04-03"}, 3},
        {"fields=MeaValue:Temperature,Date:", {"Temperature", "Date"}, {"-3.5", "2024-04-03"}, 2},
        {"",
         {"RecNo", "MeaValue", "Unit", "Ems", "Time", "Date", "DataGroupIndex"},
         {"2", "-3.5", C, "0.95", "14:05:34", "2024-04-03", "0"},
         2},
        // Unknown and nameless items are left out; a name given twice keeps its place and takes
        // the later title; a title ends at a further colon.
        {"Fields=Nope:X,:Y,Time:First,RecNo:No:extra,time:Second;exportalldata",
         {"Second", "No"},
         {"14:05:33", "1"},
         3},
        // An empty "Fields" value falls back to the fields of the table.
        {"Fields=;ExportAllData", {"RecNo", "MeaValue", "Unit", "Ems", "Time", "Date", "DataGroupIndex"}, {}, 3},
    };
    QTemporaryDir dir;
    TMeasureTable t;
    FillThree(t);
    // With the cursor on the second record, exports without ExportAllData give two rows.
    t.SetCurrentRow(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.params);
        const QString file = dir.filePath("p.xlsx");
        const TExportResult r = ExportDataSetToXls(TMeasureTableExport(t, "."), file, QLatin1String(c.params));
        ASSERT_TRUE(r.Ok()) << r.ErrorText.toStdString();
        const TWorkbook book = ReadWorkbook(file);
        // One row more than the records, for the header.
        ASSERT_EQ(book.RowCount(), c.rows + 1) << book.Error.toStdString();
        EXPECT_EQ(book.RowValues(0), c.header);
        // The empty-Fields case checks only its header.
        if (!c.firstRow.isEmpty()) {
            EXPECT_EQ(book.RowValues(1), c.firstRow);
        }
        // Exporting never moves the table's cursor.
        EXPECT_EQ(t.CurrentRow(), 1);
    }
}

TEST(WorkbookExport, HiddenFieldsOnlyWithExportAllField)
{
    // Beta is hidden (third element false).
    const QList<TExportTable::TField> fields{{"A", "Alpha", true}, {"B", "Beta", false}, {"C", "Gamma", true}};
    using TColumns = QList<QPair<int, QString>>;
    // Without parameters hidden fields are left out.
    EXPECT_EQ(ColumnList(fields, {}), (TColumns{{0, "Alpha"}, {2, "Gamma"}}));
    EXPECT_EQ(ColumnList(fields, "ExportAllField"), (TColumns{{0, "Alpha"}, {1, "Beta"}, {2, "Gamma"}}));
    // The key matches in any case and any value, even "no", turns it on.
    EXPECT_EQ(ColumnList(fields, "x=1;EXPORTALLFIELD=no"), (TColumns{{0, "Alpha"}, {1, "Beta"}, {2, "Gamma"}}));
    // Naming a hidden field in Fields exports it.
    EXPECT_EQ(ColumnList(fields, "Fields=b"), (TColumns{{1, "Beta"}}));
    EXPECT_EQ(ColumnList(fields, "Fields=Z"), TColumns());

    QTemporaryDir dir;
    TMeasureTable t;
    FillThree(t);
    const TExportResult r = ExportDataSetToXls(TMeasureTableExport(t, "."), dir.filePath("x.xlsx"), "Fields=Z");
    // No matching column is an error, and no file is made.
    EXPECT_EQ(r.Error, TExportError::NoColumns);
    EXPECT_TRUE(Leftovers(dir.path(), {}).isEmpty());
    // An empty file name is refused with its own error.
    EXPECT_EQ(ExportDataSetToXls(TMeasureTableExport(t, "."), QString(), {}).Error, TExportError::NoFileName);
}

TEST(WorkbookExport, AUnitSymbolTheWriterCannotHoldFallsBack)
{
    // Writers that hold only Latin-1 or only ASCII.
    const auto latin1 = [](char32_t ch) { return ch < 0x100; };
    const auto ascii = [](char32_t ch) { return ch < 0x80; };
    const struct
    {
        QString unit;
        std::function<bool(char32_t)> keeps;
        const char* expected;
    } cases[] = {
        {C, latin1, "°C"},
        {F, latin1, "°F"},
        {C, ascii, "C"},
        {F, ascii, "F"},
        {C, [](char32_t ch) { return ch != U'°'; }, "℃"},
        // Only unit symbols are replaced.
        {"K", ascii, "K"},
        {"é", ascii, "?"},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unit.toStdString() + " -> " + c.expected);
        TMeasureTable t;
        // Two rows, so the fallback applies to every row, not just the first.
        t.Append(c.unit, "0.95", "2024-04-03", "14:05:33", 25.3, 0);
        t.Append(c.unit, "0.95", "2024-04-03", "14:05:34", 25.4, 0);
        TMemoryWriter w;
        w.Keeps = c.keeps;
        TExportOptions options;
        options.Writer = &w;
        ASSERT_TRUE(
            ExportDataSetToXls(TMeasureTableExport(t, "."), dir.filePath("u.xlsx"), "ExportAllData", options).Ok());
        // Column 2 is Unit in the default order.
        EXPECT_EQ(w.Text(1, 2), c.expected);
        EXPECT_EQ(w.Text(2, 2), c.expected);
    }
}

TEST(WorkbookExport, AFailedOrCancelledExportKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("old.xlsx");
    writeBytes(file, "old contents");
    TMeasureTable t;
    FillThree(t);

    TMemoryWriter failsOnCell;
    // The header takes seven calls, so the failure falls among the data cells.
    failsOnCell.FailAtCell = 10;
    TMemoryWriter failsOnSave;
    failsOnSave.FailSave = true;
    for (TMemoryWriter* w : {&failsOnCell, &failsOnSave}) {
        TExportOptions options;
        options.Writer = w;
        const TExportResult r = ExportDataSetToXls(TMeasureTableExport(t, "."), file, "ExportAllData", options);
        // Both writers end in WriteError, with the writer's reason and the file name in the text.
        EXPECT_EQ(r.Error, TExportError::WriteError);
        EXPECT_TRUE(r.ErrorText.contains("the disk is full")) << r.ErrorText.toStdString();
        EXPECT_TRUE(r.ErrorText.contains("old.xlsx")) << r.ErrorText.toStdString();
    }

    // A workbook written out in full, then a failure (a sync that fails, say): still the old file.
    class TFailsAfterWriting : public TWorkbookWriter
    {
    public:
        bool Create(const QString& fileName) override { return FReal->Create(fileName); }
        bool SetText(quint32 row, quint16 column, const std::string& utf8, TCellStyle style) override
        {
            return FReal->SetText(row, column, utf8, style);
        }
        std::string Text(quint32 row, quint16 column) const override { return FReal->Text(row, column); }
        bool Save() override
        {
            // The real workbook is saved in full, but failure is reported anyway.
            FReal->Save();
            return false;
        }
        void Discard() override { FReal->Discard(); }
        QString ErrorText() const override { return QStringLiteral("the disk is full"); }

    private:
        std::unique_ptr<TWorkbookWriter> FReal = NewXlsxWorkbookWriter();
    } failsAfterWriting;
    TExportOptions afterWriting;
    afterWriting.Writer = &failsAfterWriting;
    EXPECT_EQ(ExportDataSetToXls(TMeasureTableExport(t, "."), file, "ExportAllData", afterWriting).Error,
              TExportError::WriteError);

    TExportOptions cancel;
    // Returning false from Progress cancels the export.
    cancel.Progress = [](qint64, qint64) { return false; };
    EXPECT_EQ(ExportDataSetToXls(TMeasureTableExport(t, "."), file, "ExportAllData", cancel).Error,
              TExportError::Cancelled);

    // Cell failure, save failure, failure after writing and cancel all leave the old file
    // untouched.
    EXPECT_EQ(readBytes(file), "old contents");
    // None of them leaves a temporary file behind.
    EXPECT_EQ(Leftovers(dir.path(), {"old.xlsx"}), QStringList());

    // A folder that does not exist: the reason, and nothing made.
    const TExportResult missing = ExportDataSetToXls(TMeasureTableExport(t, "."), dir.filePath("no/x.xlsx"), {});
    // The reason comes from the system's error text.
    EXPECT_EQ(missing.Error, TExportError::WriteError);
    EXPECT_TRUE(missing.ErrorText.contains("No such file or directory")) << missing.ErrorText.toStdString();

    // A success replaces it.
    ASSERT_TRUE(ExportDataSetToXls(TMeasureTableExport(t, "."), file, "ExportAllData").Ok());
    // The new workbook replaces the old contents: header plus three rows.
    EXPECT_EQ(ReadWorkbook(file).RowCount(), 4);
    EXPECT_EQ(Leftovers(dir.path(), {"old.xlsx"}), QStringList());
}

TEST(WorkbookExport, APipeIsWrittenIntoNotReplaced)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath("pipe");
    // A named pipe, which the export must write into rather than rename over.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QProcess reader;
    reader.setStandardOutputFile(dir.filePath("read.xlsx"));
    // cat drains the pipe into read.xlsx so the export's writes do not block.
    reader.start("cat", {fifo});
    ASSERT_TRUE(reader.waitForStarted());
    TMeasureTable t;
    FillThree(t);
    const TExportResult r = ExportDataSetToXls(TMeasureTableExport(t, "."), fifo, "ExportAllData");
    ASSERT_TRUE(r.Ok()) << r.ErrorText.toStdString();
    ASSERT_TRUE(reader.waitForFinished());
    EXPECT_EQ(ReadWorkbook(dir.filePath("read.xlsx")).RowCount(), 4);
    // The pipe is still not a regular file, so it was not replaced.
    EXPECT_FALSE(QFileInfo(fifo).isFile());
    EXPECT_EQ(Leftovers(dir.path(), {"pipe", "read.xlsx"}), QStringList());
}

TEST(WorkbookExport, MoreRowsThanASheetHoldsAreRefusedBeforeAnythingIsWritten)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("big.xlsx");
    writeBytes(file, "old contents");

    TMemoryWriter w;
    TExportOptions options;
    options.Writer = &w;
    // One record over MaxDataRows.
    const TExportResult r = ExportDataSetToXls(TCountedTable(MaxDataRows + 1), file, {}, options);
    EXPECT_EQ(r.Error, TExportError::TooManyRows);
    // MaxDataRows + 1 is 1048576 records against a 1048575-row limit.
    EXPECT_EQ(r.ErrorText.toStdString(),
              "The table holds 1048576 records, more than the 1048575 a worksheet holds: nothing was exported");
    // Refused before the writer creates anything.
    EXPECT_EQ(w.Creates, 0);
    EXPECT_EQ(readBytes(file), "old contents");

    // Exactly a sheet full goes through, the last row just below the header and 1048575 rows.
    TMemoryWriter full;
    // Counting alone keeps memory small for a million cells.
    full.RememberCells = false;
    options.Writer = &full;
    qint64 lastDone = 0;
    options.Progress = [&](qint64 done, qint64 total) {
        EXPECT_EQ(total, MaxDataRows);
        lastDone = done;
        return true;
    };
    const TExportResult ok = ExportDataSetToXls(TCountedTable(MaxDataRows), file, {}, options);
    EXPECT_TRUE(ok.Ok()) << ok.ErrorText.toStdString();
    EXPECT_EQ(ok.Rows, MaxDataRows);
    // One column, so a header cell plus one cell per record.
    EXPECT_EQ(full.Cells, MaxDataRows + 1);
    EXPECT_EQ(full.Saves, 1);
    // The last progress report reaches the total.
    EXPECT_EQ(lastDone, MaxDataRows);
}

TEST(WorkbookExport, AGroupFilterExportsThatGroupOnly)
{
    TMeasureTable t;
    t.Append(C, "0.95", "2024-04-03", "10:00:00", 1, 0);
    t.Append(C, "0.95", "2024-04-03", "10:00:01", 2, 1);
    // Group 0 holds rows 0 and 2, group 1 rows 1 and 3.
    t.Append(C, "0.95", "2024-04-03", "10:00:02", 3, 0); // group 0 is spread out
    t.Append(C, "0.95", "2024-04-03", "10:00:03", 4, 1);
    QTemporaryDir dir;
    for (int g : {0, 1}) {
        for (bool tableFilter : {true, false}) {
            SCOPED_TRACE(tableFilter ? "the table's filter" : "a group of the export");
            // The group is chosen either by the table's own filter or by the export source.
            t.SetGroupFilter(tableFilter ? g : -1);
            t.First();
            TMemoryWriter w;
            TExportOptions options;
            options.Writer = &w;
            const TMeasureTableExport source(t, ".", tableFilter ? -1 : g);
            ASSERT_TRUE(
                ExportDataSetToXls(source, dir.filePath("g.xlsx"), "Fields=MeaValue;ExportAllData", options).Ok());
            // A header cell and two values: only the chosen group's records.
            EXPECT_EQ(w.Sheet.size(), 3u);
            EXPECT_EQ(w.Text(1, 0), g == 0 ? "1" : "2");
            EXPECT_EQ(w.Text(2, 0), g == 0 ? "3" : "4");
            // The current record counts within the group.
            t.SetGroupFilter(-1);
            t.SetCurrentRow(3);
            // Row 3 is group 1's second record (position 1) and lies outside group 0 (-1).
            EXPECT_EQ(TMeasureTableExport(t, ".", g).CurrentPosition(), g == 0 ? -1 : 1);
        }
    }
}

} // namespace
