#include "data/core/LabWriter.h"

#include "common/LegacyCodec.h"
#include "common/Notation.h"
#include "common/SafeFile.h"
#include "data/core/LabProgress.h"
#include "data/core/LabScanner.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

using LabScan::DecodeUtf8;
using LabScan::NumberFormatDiffers;
using TEncoding = TLabFile::TEncoding;
using TError = TLabFile::TError;
using TProgress = TLabFile::TProgress;
using TSaveResult = TLabFile::TSaveResult;

namespace {

constexpr qsizetype kChunk = 256 * 1024;
constexpr qsizetype kMaxText = 64;  // the most bytes one text field can give (cut to width, UTF-8)
constexpr qsizetype kMaxLine = 256; // the longest line a record can give

// The written bytes of the texts the table keeps (each encoded once), in the file's encoding,
// and what they tell about it.
class TTextBytes
{
public:
    TTextBytes(const TMeasureTable& table, bool utf8, bool standardEms)
        : FTable(table),
          FUtf8(utf8),
          FStandardEms(standardEms)
    {
    }

    struct TEntry
    {
        QByteArray Bytes;      // null until made
        bool Lossless = true;  // reads back as the same text (or UTF-8 could not do better)
        bool ValidUtf8 = true; // the bytes alone are valid UTF-8
        bool Ascii = true;
    };

    // The entry of a kept text; ems: an emissivity, written in standard notation.
    const TEntry& Pooled(qint64 index, bool ems)
    {
        return Make(FPooled[ems && FStandardEms ? 1 : 0], size_t(index), ems, [&] { return FTable.PooledText(index); });
    }
    // The entry of a unit text of row (code 3 and above).
    const TEntry& Unit(int row)
    {
        return Make(FUnits, size_t(FTable.UnitCode(row)), false, [&] { return FTable.Unit(row); });
    }

private:
    template <class F>
    const TEntry& Make(std::vector<TEntry>& cache, size_t index, bool ems, F&& text)
    {
        if (cache.size() <= index)
            cache.resize(index + 1);
        TEntry& e = cache[index];
        if (!e.Bytes.isNull())
            return e;
        QString t = text();
        if (ems && FStandardEms)
            t = Notation::ToStandard(t);
        if (FUtf8) {
            e.Bytes = t.toUtf8();
        } else {
            e.Bytes = LegacyCodec::ToLegacy(t);
            // A text the code page cannot carry, and UTF-8 can, asks for a UTF-8 file.
            e.Lossless = LegacyCodec::FromLegacy(e.Bytes) == t || DecodeUtf8(t.toUtf8()) != t;
            e.ValidUtf8 = LegacyCodec::IsValidUtf8(e.Bytes);
            for (const char c : std::as_const(e.Bytes))
                e.Ascii = e.Ascii && static_cast<unsigned char>(c) < 0x80;
        }
        if (e.Bytes.size() > kMaxText)
            e.Bytes.truncate(kMaxText);
        if (e.Bytes.isNull())
            e.Bytes = QByteArray("");
        return e;
    }

    const TMeasureTable& FTable;
    bool FUtf8;
    bool FStandardEms;
    std::vector<TEntry> FPooled[2];
    std::vector<TEntry> FUnits;
};

// Writes the line of row at p; returns the end.
char* WriteLine(const TMeasureTable& table, int row, bool utf8, bool standardEms, TTextBytes& texts, char* p)
{
    auto putBytes = [&](const QByteArray& b) {
        std::memcpy(p, b.constData(), size_t(b.size()));
        p += b.size();
    };
    auto putCell = [&](const auto& cell, bool ems) {
        const qint64 idx = TMeasureTable::PoolIndex(cell);
        if (idx >= 0) {
            putBytes(texts.Pooled(idx, ems).Bytes);
            return;
        }
        if (ems && standardEms) {
            // Separators of plain ASCII text are plain ASCII again.
            putBytes(Notation::ToStandard(table.CellText(cell)).toLatin1().left(kMaxText));
            return;
        }
        for (size_t i = 0; i < sizeof cell.b && cell.b[i]; ++i)
            *p++ = cell.b[i];
    };
    putCell(table.DateCell(row), false);
    *p++ = ',';
    putCell(table.TimeCell(row), false);
    *p++ = ',';
    p += TMeasureTable::WriteStandard(table.Values()[size_t(row)], p);
    *p++ = ',';
    putCell(table.EmsCell(row), true);
    *p++ = ',';
    switch (table.UnitCode(row)) {
    case 0:
        if (utf8)
            p = std::copy_n("\xE2\x84\x83", 3, p);
        else
            p = std::copy_n("\xA1\xE6", 2, p);
        break;
    case 1:
        if (utf8)
            p = std::copy_n("\xE2\x84\x89", 3, p);
        else
            p = std::copy_n("\xA8\x48", 2, p);
        break;
    case 2:
        break;
    default:
        putBytes(texts.Unit(row).Bytes);
        break;
    }
    *p++ = '\r';
    *p++ = '\n';
    return p;
}

bool Qualifies(const TMeasureTable& table, int row, int dataGroupIndex)
{
    return dataGroupIndex == -1 || table.DataGroupIndex(row) == dataGroupIndex;
}

// Whether the records must be written in UTF-8 (with mark) to read back the same: the code
// page cannot carry one of their texts, or its bytes would be taken for another encoding.
bool NeedsUtf8(const TMeasureTable& table, int dataGroupIndex, bool standardEms)
{
    TTextBytes texts(table, false, standardEms);
    const int n = table.RecordCount();
    const bool keptTexts = table.PooledTexts() > 0 || table.PooledUnitTexts() > 0;
    bool invalidUtf8 = false; // some bytes are no UTF-8: the file cannot pass for UTF-8
    bool nonAscii = false;
    int firstRow = -1;
    for (int row = 0; row < n; ++row) {
        if (!Qualifies(table, row, dataGroupIndex))
            continue;
        if (firstRow < 0)
            firstRow = row;
        const int unit = table.UnitCode(row);
        if (unit <= 1) {
            invalidUtf8 = true; // "℃" is A1 E6, "℉" A8 48, after a comma
            if (!keptTexts)
                break; // nothing else can change the answer
        } else if (unit > 2) {
            const TTextBytes::TEntry& e = texts.Unit(row);
            if (!e.Lossless)
                return true;
            invalidUtf8 = invalidUtf8 || !e.ValidUtf8;
            nonAscii = nonAscii || !e.Ascii;
        }
        const qint64 cells[3] = {TMeasureTable::PoolIndex(table.DateCell(row)),
                                 TMeasureTable::PoolIndex(table.TimeCell(row)),
                                 TMeasureTable::PoolIndex(table.EmsCell(row))};
        for (int i = 0; i < 3; ++i) {
            if (cells[i] < 0)
                continue;
            const TTextBytes::TEntry& e = texts.Pooled(cells[i], i == 2);
            if (!e.Lossless)
                return true;
            invalidUtf8 = invalidUtf8 || !e.ValidUtf8;
            nonAscii = nonAscii || !e.Ascii;
        }
    }
    if (firstRow < 0)
        return false;
    // Bytes that are all valid UTF-8 would be read as UTF-8, wrongly when some are not ASCII.
    if (nonAscii && !invalidUtf8)
        return true;
    // A file that starts like a byte-order mark is written with a true one.
    char line[kMaxLine];
    const char* end = WriteLine(table, firstRow, false, standardEms, texts, line);
    const QByteArrayView start(line, end - line);
    return start.startsWith("\xEF\xBB\xBF") || start.startsWith("\xFF\xFE") || start.startsWith("\xFE\xFF");
}

} // namespace

TLabFile::TEncoding TLabWriter::WriteEncoding(const TMeasureTable& table, int dataGroupIndex)
{
    return NeedsUtf8(table, dataGroupIndex, NumberFormatDiffers()) ? TEncoding::Utf8Bom : TEncoding::Legacy;
}

bool TLabWriter::EncodeRows(const TMeasureTable& table, int dataGroupIndex, const TProgress& progress,
                            const TSink& sink, int* records, TEncoding* encoding)
{
    const int n = table.RecordCount();
    const bool standardEms = NumberFormatDiffers();
    const bool utf8 = NeedsUtf8(table, dataGroupIndex, standardEms);
    if (encoding)
        *encoding = utf8 ? TEncoding::Utf8Bom : TEncoding::Legacy;
    TTextBytes texts(table, utf8, standardEms);
    TLabProgressGate gate(progress);
    int written = 0;
    std::unique_ptr<char[]> buffer(new char[size_t(kChunk + kMaxLine)]);
    char* const start = buffer.get();
    char* p = start;
    if (utf8)
        p = std::copy_n("\xEF\xBB\xBF", 3, p);

    for (int row = 0; row < n; ++row) {
        if ((row & 0x3FFF) == 0 && row > 0 && !gate.Report(row, n))
            return false;
        if (!Qualifies(table, row, dataGroupIndex))
            continue;
        p = WriteLine(table, row, utf8, standardEms, texts, p);
        ++written;
        if (p - start >= kChunk) {
            if (!sink(start, p - start))
                return false;
            p = start;
        }
    }
    if (written == 0)
        p = start; // no mark without lines
    if (p > start && !sink(start, p - start))
        return false;
    if (!gate.Final(n))
        return false;
    if (records)
        *records = written;
    return true;
}

QByteArray TLabWriter::Encode(const TMeasureTable& table, int dataGroupIndex, const TProgress& progress, int* records)
{
    if (records)
        *records = 0;
    QByteArray out;
    if (table.IsEmpty())
        return out;
    out.reserve(qsizetype(dataGroupIndex < 0 ? table.RecordCount() : table.GroupRecordCount(dataGroupIndex)) * 34);
    const bool ok = EncodeRows(
        table, dataGroupIndex, progress,
        [&](const char* data, qsizetype size) {
            out.append(data, size);
            return true;
        },
        records, nullptr);
    if (!ok) {
        if (records)
            *records = 0;
        return QByteArray();
    }
    return out;
}

TLabFile::TSaveResult TLabWriter::Save(const QString& fileName, const TMeasureTable& table, int dataGroupIndex,
                                       const TProgress& progress)
{
    TSaveResult r;
    const int qualifying = dataGroupIndex == -1 ? table.RecordCount() : table.GroupRecordCount(dataGroupIndex);
    if (qualifying == 0) {
        r.Error = TError::NoRecords;
        r.ErrorText = QStringLiteral("There is no record to save.");
        return r;
    }
    TSafeFileWriter writer(fileName);
    if (!writer.Open()) {
        r.Error = TError::WriteError;
        r.ErrorText = writer.ErrorText();
        return r;
    }
    bool writeFailed = false;
    int records = 0;
    const bool ok = EncodeRows(
        table, dataGroupIndex, progress,
        [&](const char* data, qsizetype size) {
            writeFailed = !writer.Write(data, size);
            return !writeFailed;
        },
        &records, &r.Encoding);
    if (!ok) {
        writer.Cancel();
        r.Error = writeFailed ? TError::WriteError : TError::Cancelled;
        r.ErrorText = writeFailed ? writer.ErrorText() : QStringLiteral("Saving was cancelled.");
        return r;
    }
    if (!writer.Commit()) {
        r.Error = TError::WriteError;
        r.ErrorText = writer.ErrorText();
        return r;
    }
    r.Records = records;
    return r;
}
