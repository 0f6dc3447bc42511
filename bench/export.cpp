// Benchmark of the spreadsheet export: the measurement table written as a workbook by our
// export beside libxlsxwriter called directly with the same cells and formats (constant memory
// both), time and peak memory above the table itself, for 100 000 and 1 000 000 readings; and
// LibreOffice's headless CSV-to-xlsx conversion of the same cells when `soffice` is installed.
//
//   bench_export [readings...]     (default: 100000 1000000)

#include "BenchSupport.h"
#include "data/core/WorkbookExport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <xlsxwriter.h>

using namespace BenchSupport;

namespace {

// Fills the table with the same dates, times and values as GenerateLab with wrapMonth. For
// example, i = 90061 gives secs 3661, which is 01:01:01 on day 2.
void Fill(TMeasureTable& table, int readings)
{
    // Reserving first means the appends do not regrow the table.
    table.Reserve(readings);
    char date[16];
    char time[16];
    for (int i = 0; i < readings; ++i) {
        const int secs = i % 86400;
        std::snprintf(date, sizeof date, "2024-04-%02d", 1 + (i / 86400) % 28);
        std::snprintf(time, sizeof time, "%02d:%02d:%02d", secs / 3600, secs / 60 % 60, secs % 60);
        const double v = WaveValue(i);
        // The lengths 4, 8 and 10 match the texts passed, and the unit is fixed at Celsius for
        // every record.
        table.AppendCells(v, 0, TMeasureTable::Celsius, TMeasureTable::AsciiCell<TMeasureTable::EmsWidth>("0.95", 4),
                          TMeasureTable::AsciiCell<TMeasureTable::TimeWidth>(time, 8),
                          TMeasureTable::AsciiCell<TMeasureTable::DateWidth>(date, 10));
    }
}

// The cells of a record, as plain C strings, straight from the table.
template <int W>
void CellText(const TMeasureTable::TCell<W>& cell, char* out)
{
    // Copies at most W bytes and stops at the first zero byte, so out must hold W + 1 bytes. The
    // 48-byte buffer covers all three cells.
    size_t n = 0;
    while (n < size_t(W) && cell.b[n] != 0) {
        out[n] = cell.b[n];
        ++n;
    }
    out[n] = 0;
}

// libxlsxwriter alone: the same workbook, cells and formats.
bool RawExport(const TMeasureTable& table, const QString& fileName)
{
    lxw_workbook_options options{};
    // In constant memory mode libxlsxwriter writes rows out as they come, so rows must be written
    // in ascending order, as the loop below does.
    options.constant_memory = LXW_TRUE;
    lxw_workbook* book = workbook_new_opt(QFile::encodeName(fileName).constData(), &options);
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Sheet1");
    lxw_format* header = workbook_add_format(book);
    format_set_bold(header);
    format_set_border(header, LXW_BORDER_THIN);
    format_set_pattern(header, LXW_PATTERN_SOLID);
    format_set_bg_color(header, 0xC0C0C0);
    lxw_format* value = workbook_add_format(book);
    format_set_border(value, LXW_BORDER_THIN);
    // These are the seven column titles, the same as the CSV header written in main.
    const char* titles[] = {"RecNo", "MeaValue", "Unit", "Ems", "Time", "Date", "DataGroupIndex"};
    for (int c = 0; c < 7; ++c)
        worksheet_write_string(sheet, 0, lxw_col_t(c), titles[c], header);
    char text[48];
    for (int row = 0; row < table.RecordCount(); ++row) {
        const lxw_row_t r = lxw_row_t(row + 1);
        // Every cell is written as a string, numbers included.
        std::snprintf(text, sizeof text, "%d", table.RecNo(row));
        worksheet_write_string(sheet, r, 0, text, value);
        // WriteStandard returns the number of characters written, and the terminator is added by
        // hand.
        text[TMeasureTable::WriteStandard(table.MeaValue(row), text)] = 0;
        worksheet_write_string(sheet, r, 1, text, value);
        worksheet_write_string(sheet, r, 2, "\xE2\x84\x83", value);
        CellText(table.EmsCell(row), text);
        worksheet_write_string(sheet, r, 3, text, value);
        CellText(table.TimeCell(row), text);
        worksheet_write_string(sheet, r, 4, text, value);
        CellText(table.DateCell(row), text);
        worksheet_write_string(sheet, r, 5, text, value);
        std::snprintf(text, sizeof text, "%d", table.DataGroupIndex(row));
        worksheet_write_string(sheet, r, 6, text, value);
    }
    // workbook_close writes the file and frees the workbook. Success means it returned no error.
    return workbook_close(book) == LXW_NO_ERROR;
}

bool OurExport(const TMeasureTable& table, const QString& fileName)
{
    return ExportXlsUtils::ExportDataSetToXls(TMeasureTableExport(table, "."), fileName, "ExportAllData").Ok();
}

struct TFigures
{
    double Ms = 0;
    // The peak is the kilobytes above the resident set measured before the run.
    long PeakKb = 0; // above the resident set before the run
    qint64 Bytes = 0;
};

TFigures Measure(const std::function<bool()>& run, const QString& fileName)
{
    // Removing the old output first makes the size reflect this run alone. ResetPeak makes VmHWM
    // cover only the run.
    QFile::remove(fileName);
    const long before = ProcStatusKb("VmRSS:");
    ResetPeak();
    QElapsedTimer t;
    t.start();
    const bool ok = run();
    TFigures f;
    f.Ms = Ms(t);
    // For example, 200000 kB before and a peak of 260000 kB gives 60000 kB.
    f.PeakKb = ProcStatusKb("VmHWM:") - before;
    f.Bytes = QFileInfo(fileName).size();
    // A failure is reported, but its figures are still returned and can be picked as the best.
    if (!ok)
        std::fprintf(stderr, "export to %s failed\n", qPrintable(fileName));
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QList<int> sizes = Sizes(argc, argv, {100000, 1000000});
    QTemporaryDir dir;
    const QString soffice = QStandardPaths::findExecutable("soffice");

    std::printf("%-10s %-18s %10s %12s %12s\n", "readings", "writer", "time ms", "peak MB", "file MB");
    for (int n : sizes) {
        TMeasureTable table;
        Fill(table, n);
        const QString ours = dir.filePath("ours.xlsx");
        const QString raw = dir.filePath("raw.xlsx");
        // Best of three, alternating, so neither side gets the warm cache alone.
        TFigures bestOurs{1e300, 0, 0};
        TFigures bestRaw{1e300, 0, 0};
        for (int round = 0; round < 3; ++round) {
            const TFigures r = Measure([&] { return RawExport(table, raw); }, raw);
            const TFigures o = Measure([&] { return OurExport(table, ours); }, ours);
            // The best run is chosen by time alone, so the peak and size printed are those of the
            // fastest run.
            if (r.Ms < bestRaw.Ms)
                bestRaw = r;
            if (o.Ms < bestOurs.Ms)
                bestOurs = o;
        }
        std::printf("%-10d %-18s %10.0f %12.1f %12.1f\n", n, "libxlsxwriter", bestRaw.Ms, bestRaw.PeakKb / 1024.0,
                    bestRaw.Bytes / 1048576.0);
        // The last column is our time relative to the raw run: for example, 1100 ms against 1000
        // ms prints +10.0 %.
        std::printf("%-10d %-18s %10.0f %12.1f %12.1f   (%+.1f %% time)\n", n, "ExportDataSetToXls", bestOurs.Ms,
                    bestOurs.PeakKb / 1024.0, bestOurs.Bytes / 1048576.0, (bestOurs.Ms / bestRaw.Ms - 1) * 100);

        if (soffice.isEmpty()) {
            std::printf("%-10d %-18s %10s\n", n, "LibreOffice", "(soffice not installed)");
            continue;
        }
        const QString csv = dir.filePath("cells.csv");
        {
            QFile f(csv);
            // If the CSV cannot be opened, the conversion is skipped for this size.
            if (!f.open(QIODevice::WriteOnly))
                continue;
            f.write("RecNo,MeaValue,Unit,Ems,Time,Date,DataGroupIndex\n");
            for (int row = 0; row < table.RecordCount(); ++row) {
                const TMeasureRecord rec = table.Record(row);
                // The record's texts go in unquoted, and the value uses FormatStandard.
                f.write(QStringLiteral("%1,%2,%3,%4,%5,%6,%7\n")
                            .arg(rec.RecNo)
                            .arg(TMeasureTable::FormatStandard(rec.MeaValue), rec.Unit, rec.Ems, rec.Time, rec.Date)
                            .arg(rec.DataGroupIndex)
                            .toUtf8());
            }
        }
        QElapsedTimer t;
        t.start();
        QProcess p;
        // LibreOffice names its output after the CSV's base name inside dir, which is the
        // cells.xlsx whose size is read below. The time includes the process start-up.
        p.start(soffice, {"--headless", "--convert-to", "xlsx", "--outdir", dir.path(), csv});
        p.waitForFinished(-1);
        std::printf("%-10d %-18s %10.0f %12s %12.1f\n", n, "LibreOffice", double(t.elapsed()), "-",
                    QFileInfo(dir.filePath("cells.xlsx")).size() / 1048576.0);
    }
    return 0;
}
