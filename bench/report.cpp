// Benchmark of the temperature report printed to PDF: layout and painting of every page for
// 100 000 readings (and any other counts given), time, pages and peak memory above the table.
//
//   bench_report [readings...]     (default: 100000)

#include "data/core/MeasureTable.h"
#include "data/paint/ReportPainter.h"

#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Resident set of the process in kB: current (VmRSS) or peak (VmHWM).
long ProcStatusKb(const char* key)
{
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toLong();
    return -1;
}

void ResetPeak()
{
    QFile f("/proc/self/clear_refs");
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

void Fill(TMeasureTable& table, int readings)
{
    table.Reserve(readings);
    for (int i = 0; i < readings; ++i) {
        const int s = i % 86400;
        const QString time = QStringLiteral("%1:%2:%3")
                                 .arg(s / 3600, 2, 10, QChar('0'))
                                 .arg(s / 60 % 60, 2, 10, QChar('0'))
                                 .arg(s % 60, 2, 10, QChar('0'));
        table.AppendReading(TMeasureTable::CelsiusSymbol(), QStringLiteral("0.95"), QStringLiteral("2024-04-03"), time,
                            20.0 + (i % 200) / 10.0, 0, TMeasureTable::Celsius);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QList<int> counts;
    for (const QString& a : app.arguments().mid(1))
        counts << a.toInt();
    if (counts.isEmpty())
        counts << 100000;
    QTemporaryDir dir;
    const TReportTexts texts = TReportTexts::Build([](const QString&, const QString& d) { return d; },
                                                   QDate::currentDate());
    QStringList titles;
    for (int c = 0; c < TReportLayout::ColumnCount; ++c)
        titles << TReportLayout::FieldName(c);

    std::printf("%10s %8s %10s %10s %12s %14s\n", "readings", "pages", "time ms", "rows/s", "PDF MB",
                "peak MB above");
    for (int readings : counts) {
        TMeasureTable table;
        Fill(table, readings);
        ResetPeak();
        const long base = ProcStatusKb("VmRSS:");
        const QString pdf = dir.filePath(QStringLiteral("report%1.pdf").arg(readings));
        QElapsedTimer timer;
        timer.start();
        TReportPainter report(texts, TReportPainter::TableContent(table, titles));
        bool ok = false;
        {
            QPdfWriter writer(pdf);
            writer.setPageSize(QPageSize(QPageSize::A4));
            ok = report.Print(writer);
        }
        const qint64 ms = timer.elapsed();
        const long peak = ProcStatusKb("VmHWM:");
        std::printf("%10d %8d %10lld %10.0f %12.1f %14.1f%s\n", readings, report.PageCount(), ms,
                    ms > 0 ? readings * 1000.0 / ms : 0.0, QFileInfo(pdf).size() / 1048576.0,
                    (peak - base) / 1024.0, ok ? "" : "  FAILED");
        QFile::remove(pdf);
    }
    return 0;
}
