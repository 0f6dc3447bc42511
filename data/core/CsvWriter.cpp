/*
 * Exports a measurement table as CSV through a TSafeFileWriter. Write first refuses a target that
 * is one of the source files. WriteRows then builds rows into a byte chunk and hands it to the
 * writer whenever it reaches FlushAt, asking the progress callback after each flush. Commit puts
 * the file in place only when every chunk was accepted.
 */
#include "data/core/CsvWriter.h"

#include "common/SafeFile.h"
#include "data/core/MeasureTable.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Rows gather in memory up to 256 KiB, so the writer and the progress callback are called once per
// chunk rather than once per row.
constexpr qsizetype FlushAt = 256 * 1024;

// Writes the rows that accept() lets through, in table order, into sink (chunks of bytes);
// false when sink or the progress refused.
template <class Sink, class Accept>
bool WriteRows(const TMeasureTable& table, const TCsvWriter::TOptions& options, qint64 total, Accept&& accept,
               Sink&& sink, qint64& written)
{
    const TCsvWriter::TFormat& format = options.Format;
    const QChar sep = format.Separator;
    const QByteArray sepBytes = QString(sep).toUtf8();
    QByteArray chunk;
    chunk.reserve(FlushAt + 1024);
    if (format.ByteOrderMark)
        chunk += "\xEF\xBB\xBF";
    chunk += TCsvWriter::ColumnNames().join(sep).toUtf8();
    chunk += "\r\n";
    // The File field and the last group's name are looked up once per group.
    int lastGroup = -2;
    QByteArray fileField;
    const bool standardDecimal = format.Decimal == QLatin1Char('.');
    const char decimal = char(format.Decimal.toLatin1());
    const int n = table.RecordCount();
    for (int row = 0; row < n; ++row) {
        if (!accept(row))
            continue;
        const int g = table.DataGroupIndex(row);
        if (g != lastGroup) {
            lastGroup = g;
            fileField = TCsvWriter::Field(options.FileOfGroup ? options.FileOfGroup(g) : QString(), sep).toUtf8();
        }
        chunk += TCsvWriter::Field(table.Date(row), sep).toUtf8();
        chunk += sepBytes;
        chunk += TCsvWriter::Field(table.Time(row), sep).toUtf8();
        chunk += sepBytes;
        // The value is written with '.' and only its own bytes are then switched to the dialect's
        // mark, so 12.5 becomes 12,5 in the comma dialect.
        const qsizetype at = chunk.size();
        TMeasureTable::AppendStandard(table.MeaValue(row), chunk);
        if (!standardDecimal)
            for (qsizetype i = at; i < chunk.size(); ++i)
                if (chunk[i] == '.')
                    chunk[i] = decimal;
        chunk += sepBytes;
        // The emissivity is kept as it was typed or read; written with the dialect's mark.
        QString ems = table.Ems(row);
        // Typed text may carry either mark, so it is brought to '.' first; "0,95" and "0.95" then
        // both come out in the dialect's mark.
        ems.replace(QLatin1Char(','), QLatin1Char('.'));
        if (!standardDecimal)
            ems.replace(QLatin1Char('.'), format.Decimal);
        chunk += TCsvWriter::Field(ems, sep).toUtf8();
        chunk += sepBytes;
        chunk += TCsvWriter::Field(table.Unit(row), sep).toUtf8();
        chunk += sepBytes;
        chunk += fileField;
        chunk += "\r\n";
        ++written;
        if (chunk.size() >= FlushAt) {
            if (!sink(chunk))
                return false;
            chunk.clear();
            // A false from Progress stops the export, and Write then cancels the writer, so an old
            // file stays as it was.
            if (options.Progress && !options.Progress(written, total))
                return false;
        }
    }
    // The last partial chunk is always handed over, and for a table with no accepted rows that
    // chunk is only the header.
    return sink(chunk);
}

} // namespace

TCsvWriter::TFormat TCsvWriter::TFormat::ForDecimal(const QString& decimal)
{
    TFormat format;
    // Only exactly "," selects the comma dialect, which separates fields with ';'; anything else
    // gives '.' and ','.
    format.Decimal = decimal == QLatin1String(",") ? QLatin1Char(',') : QLatin1Char('.');
    format.Separator = format.Decimal == QLatin1Char(',') ? QLatin1Char(';') : QLatin1Char(',');
    format.ByteOrderMark = true;
    return format;
}

QStringList TCsvWriter::ColumnNames()
{
    return {QStringLiteral("Date"), QStringLiteral("Time"), QStringLiteral("MeaValue"),
            QStringLiteral("Ems"),  QStringLiteral("Unit"), QStringLiteral("File")};
}

QString TCsvWriter::Field(const QString& text, QChar separator)
{
    // A field is quoted when it holds the separator, a quote, a line break, or leading or trailing
    // space; its inner quotes are doubled, so a"b becomes "a""b".
    const bool quote = text.contains(separator) || text.contains(QLatin1Char('"')) || text.contains(QLatin1Char('\n'))
                       || text.contains(QLatin1Char('\r'))
                       || (!text.isEmpty() && (text.front().isSpace() || text.back().isSpace()));
    if (!quote)
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

TCsvWriter::TResult TCsvWriter::Write(const TMeasureTable& table, const QString& fileName, const TOptions& options)
{
    TResult result;
    for (const QString& source : options.Sources) {
        if (!source.isEmpty() && SafeFile::SameFile(fileName, source)) {
            result.ErrorText = QStringLiteral("Cannot write \"%1\": it is one of the files the readings were read "
                                              "from, and writing it would destroy them")
                                   .arg(QDir::toNativeSeparators(fileName));
            return result;
        }
    }
    const int group = options.Group;
    // A negative Group exports every row, and total is then the whole table's count, so progress
    // compares like with like.
    const auto accept = [&table, group](int row) { return group < 0 || table.DataGroupIndex(row) == group; };
    const qint64 total = group < 0 ? table.RecordCount() : table.GroupRecordCount(group);
    TSafeFileWriter writer(fileName);
    if (!writer.Open()) {
        result.ErrorText = writer.ErrorText();
        return result;
    }
    const auto sink = [&writer](const QByteArray& bytes) { return writer.Write(bytes); };
    qint64 written = 0;
    // The writer's own text is used when it failed; when it has none, the progress stopped the
    // export and the "stopped" text stands in.
    if (!WriteRows(table, options, total, accept, sink, written) || !writer.Commit()) {
        result.ErrorText = writer.ErrorText();
        if (result.ErrorText.isEmpty())
            result.ErrorText = QStringLiteral("Cannot write \"%1\": stopped").arg(QDir::toNativeSeparators(fileName));
        writer.Cancel();
        return result;
    }
    result.Ok = true;
    result.Rows = written;
    return result;
}
