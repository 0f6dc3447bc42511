#include "data/core/LabReader.h"

#include "common/FileErrors.h"
#include "common/LegacyCodec.h"
#include "common/Notation.h"
#include "common/SystemMemory.h"
#include "data/core/LabProgress.h"
#include "data/core/LabScanner.h"
#include "data/core/StatsFold.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <new>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace LabScan;

namespace {

constexpr qint64 kReadChunk = 8 * 1024 * 1024;

// The memory one open may still take. The system is asked once, and only for amounts large
// enough to matter; a limit that was given counts everything taken.
class TMemoryBudget
{
public:
    explicit TMemoryBudget(const TLabFile::TReadOptions& options) : FOptions(options) {}

    bool Fits(qint64 bytes)
    {
        if (FOptions.MemoryLimit < 0 && bytes <= kAlwaysFits)
            return true;
        if (!FKnown) {
            FRoom = FOptions.MemoryRoom();
            FKnown = true;
        }
        return FRoom < 0 || bytes <= FRoom;
    }
    // Memory taken since: the system's own figure shows it by itself.
    void Take(qint64 bytes)
    {
        if (FOptions.MemoryLimit >= 0 && FKnown)
            FRoom = std::max<qint64>(FRoom - bytes, 0);
    }

private:
    static constexpr qint64 kAlwaysFits = 16 * 1024 * 1024;
    const TLabFile::TReadOptions& FOptions;
    qint64 FRoom = -1;
    bool FKnown = false;
};

// The most records a table may hold under options.
qint64 MaxRecords(const TLabFile::TReadOptions& options)
{
    return std::clamp<qint64>(options.MaxRecords, 0, INT_MAX);
}

// The size of the open file now (-1 when the system does not tell).
qint64 CurrentSize(QFile& file)
{
#ifdef Q_OS_UNIX
    struct stat st;
    if (file.handle() >= 0 && ::fstat(file.handle(), &st) == 0)
        return qint64(st.st_size);
    return -1;
#else
    return QFileInfo(file.fileName()).size();
#endif
}

// The text of a file as bytes to parse: UTF-8 or the legacy code page.
struct TText
{
    QByteArray Holder; // owns converted text when the file was not used as it is
    const char* b = nullptr;
    const char* e = nullptr;
    TTextMode Mode = TTextMode::Utf8;
    TLabFile::TEncoding Encoding = TLabFile::TEncoding::Legacy;
};

TText PrepareText(const QByteArray& bytes, TLabFile::TEncoding encoding)
{
    TText t;
    t.Encoding = encoding;
    const char* b = bytes.constData();
    const char* e = b + bytes.size();
    switch (t.Encoding) {
    case TLabFile::TEncoding::Utf8Bom:
        t.b = b + 3;
        t.e = e;
        break;
    case TLabFile::TEncoding::Utf16LE:
    case TLabFile::TEncoding::Utf16BE:
        t.Holder = LegacyCodec::DecodeUtf16(QByteArrayView(b + 2, e - b - 2),
                                            t.Encoding == TLabFile::TEncoding::Utf16LE)
                       .toUtf8();
        t.b = t.Holder.constData();
        t.e = t.b + t.Holder.size();
        break;
    case TLabFile::TEncoding::Utf8:
        t.b = b;
        t.e = e;
        break;
    case TLabFile::TEncoding::Legacy:
        t.b = b;
        t.e = e;
        t.Mode = TTextMode::Legacy;
        break;
    }
    return t;
}

// The last decoded text cell of one column, reused while the next lines repeat its bytes.
template <int W>
struct TLastCell
{
    QByteArray Raw; // null when the last cell of the column needed no decoding
    TMeasureTable::TCell<W> Cell{};
};

// The cell of field s. Plain ASCII goes in as it is; other text is decoded (and, for the
// emissivity, put in the user's notation) once for a run of lines that repeat it. Blanks
// (code 32 or below) that decoding leaves at the start, or the cut to the width at the end,
// are dropped: the file's fields are trimmed, so a file could not carry them. False when the
// table cannot keep another text.
template <int W>
bool MakeFieldCell(TMeasureTable& table, TSpan s, bool plain, TTextMode mode, bool localNotation, TLastCell<W>& last,
                   TMeasureTable::TCell<W>& cell)
{
    if (!localNotation && plain) {
        qsizetype n = std::min<qsizetype>(s.size(), W);
        while (n > 0 && static_cast<unsigned char>(s.b[n - 1]) <= 0x20)
            --n;
        cell = TMeasureTable::AsciiCell<W>(s.b, n);
        last.Raw = QByteArray();
        return true;
    }
    const QByteArrayView raw(s.b, s.size());
    if (!last.Raw.isNull() && raw == last.Raw) {
        cell = last.Cell;
        return true;
    }
    QString text = SpanText(s, mode);
    if (localNotation)
        text = Notation::ToLocal(text);
    qsizetype lead = 0;
    while (lead < text.size() && text[lead].unicode() <= 0x20)
        ++lead;
    text = TMeasureTable::CutToWidth(text.mid(lead), W);
    while (!text.isEmpty() && text.back().unicode() <= 0x20)
        text.chop(1);
    if (!table.MakeCell(text, cell))
        return false;
    last.Raw = raw.toByteArray();
    last.Cell = cell;
    return true;
}

// Field i of line for the table: trimmed, and whether it is plain (see Plain) between the
// commas around it.
template <int W>
bool MakeFieldCell(TMeasureTable& table, const TLine& line, int i, TTextMode mode, bool localNotation,
                   TLastCell<W>& last, TMeasureTable::TCell<W>& cell)
{
    const TSpan raw = line.RawField(i);
    return MakeFieldCell(table, Trim(raw), Plain(raw), mode, localNotation, last, cell);
}

} // namespace

qint64 TLabReadOptions::MemoryRoom() const
{
    return MemoryLimit >= 0 ? MemoryLimit : SystemMemory::Available();
}

TLabFile::TEncoding TLabReader::DetectEncoding(const QByteArray& bytes)
{
    switch (LegacyCodec::DetectBom(bytes)) {
    case LegacyCodec::TBom::Utf8:
        return TLabFile::TEncoding::Utf8Bom;
    case LegacyCodec::TBom::Utf16LE:
        return TLabFile::TEncoding::Utf16LE;
    case LegacyCodec::TBom::Utf16BE:
        return TLabFile::TEncoding::Utf16BE;
    case LegacyCodec::TBom::None:
        break;
    }
    return LegacyCodec::IsValidUtf8(bytes) ? TLabFile::TEncoding::Utf8 : TLabFile::TEncoding::Legacy;
}

bool TLabReader::ParseLine(const QString& text, TLabFile::TLabLine& out)
{
    const QByteArray utf8 = text.toUtf8();
    const TLine line = SplitLine(TSpan{utf8.constData(), utf8.constData() + utf8.size()});
    if (line.FieldCount() == 0)
        return false;
    out.Date = SpanText(line.Field(0), TTextMode::Utf8);
    out.Time = SpanText(line.Field(1), TTextMode::Utf8);
    out.ValueText = SpanText(line.Field(2), TTextMode::Utf8);
    out.Ems = SpanText(line.Field(3), TTextMode::Utf8);
    out.UnitText = SpanText(line.Field(4), TTextMode::Utf8);
    out.Value = ParseNumber(line.Field(2));
    out.Fahrenheit = UnitOf(line.Field(4), TTextMode::Utf8) == TTempUnit::Fahrenheit;
    return true;
}

TLabFile::TOpenResult TLabReader::Open(const QString& fileName, TMeasureTable& table, TTempUnit tempUnit, int group,
                                       const TLabFile::TProgress& progress, TLabFile::TBinary binary,
                                       const TOptions& options)
{
    using TError = TLabFile::TError;
    TLabFile::TOpenResult r;
    const QFileInfo info(fileName);
    if (!info.exists() || info.isDir()) {
        // A folder, or a name that is not valid UTF-8 on disk, is no file to open either, but
        // the message says which it is.
        r.Error = TError::FileNotFound;
        r.ErrorText = QStringLiteral("Cannot read \"%1\": %2").arg(fileName, FileErrors::DescribeMissing(fileName));
        return r;
    }
    if (!info.isFile()) { // a device or a pipe may never end
        r.Error = TError::ReadError;
        r.ErrorText = QStringLiteral("Cannot read \"%1\": not a regular file.").arg(fileName);
        return r;
    }
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        const int savedErrno = errno;
        r.Error = TError::ReadError;
        r.ErrorText = QStringLiteral("Cannot read \"%1\": %2").arg(fileName, FileErrors::Describe(file, savedErrno));
        return r;
    }
    // The file is read into memory, not mapped: a mapped file that another program shortens
    // kills the process as soon as a vanished page is touched.
    const qint64 size = file.size();
    if (!TMemoryBudget(options).Fits(size)) {
        r.Error = TError::TooLarge;
        r.ErrorText = QStringLiteral("Not enough memory to read \"%1\" (%2 bytes).").arg(fileName).arg(size);
        return r;
    }
    QByteArray bytes;
    try {
        bytes = QByteArray(qsizetype(size), Qt::Uninitialized);
    } catch (const std::bad_alloc&) {
        r.Error = TError::TooLarge;
        r.ErrorText = QStringLiteral("Not enough memory to read \"%1\" (%2 bytes).").arg(fileName).arg(size);
        return r;
    }
    const QString shortened =
        QStringLiteral("Cannot read \"%1\": the file got shorter while it was read.").arg(fileName);
    qint64 done = 0;
    while (done < size) {
        const qint64 n = file.read(bytes.data() + done, std::min(kReadChunk, size - done));
        if (n < 0) {
            r.Error = TError::ReadError;
            r.ErrorText = QStringLiteral("Cannot read \"%1\": %2").arg(fileName, file.errorString());
            return r;
        }
        if (n == 0) {
            r.Error = TError::ReadError;
            r.ErrorText = shortened;
            return r;
        }
        done += n;
    }
    r = OpenBytes(bytes, table, tempUnit, group, progress, binary, options);
    // A file shortened while it was read may have given a mix of old and new contents.
    const qint64 now = CurrentSize(file);
    if (r.Ok() && now >= 0 && now < size) {
        r.Error = TError::ReadError;
        r.ErrorText = shortened;
    }
    return r;
}

TLabFile::TOpenResult TLabReader::OpenBytes(const QByteArray& bytes, TMeasureTable& table, TTempUnit tempUnit,
                                            int group, const TLabFile::TProgress& progress, TLabFile::TBinary binary,
                                            const TOptions& options)
{
    using TError = TLabFile::TError;
    using TEncoding = TLabFile::TEncoding;
    TLabFile::TOpenResult r;
    const TEncoding encoding = DetectEncoding(bytes);
    TMemoryBudget budget(options);
    if (encoding == TEncoding::Utf16LE || encoding == TEncoding::Utf16BE) {
        // The text is decoded and turned into UTF-8 before it is parsed.
        const qint64 textBytes = bytes.size() * 5 / 2;
        if (!budget.Fits(textBytes)) {
            r.Error = TError::TooLarge;
            r.ErrorText = QStringLiteral("Not enough memory to open a file of %1 bytes.").arg(bytes.size());
            return r;
        }
        budget.Take(textBytes);
    }
    const TText t = PrepareText(bytes, encoding);
    r.Encoding = t.Encoding;
    // NUL bytes among a line's text mean binary data; a tail of NULs (a file cut short by a
    // crash) trims away like blanks and is no sign of it.
    if (std::memchr(t.b, 0, size_t(t.e - t.b))) {
        ScanLines(t.b, t.e, true, [&](const TLine& line) {
            const TSpan text = line.Text();
            r.HasNul = std::memchr(text.b, 0, size_t(text.size())) != nullptr;
            return !r.HasNul;
        });
    }
    if (r.HasNul && binary == TLabFile::TBinary::Refuse) {
        r.Error = TError::NotText;
        r.ErrorText = QStringLiteral("not a .lab file (binary data)");
        return r;
    }
    const qint64 lines = CountLines(t.b, t.e);
    r.Lines = int(std::min<qint64>(lines, INT_MAX));
    if (lines == 0) {
        r.Error = TError::NoLines;
        r.ErrorText = QStringLiteral("The file holds no line.");
        return r;
    }

    // Room for every line at once; grow geometrically when many files are opened one by one.
    // A file too large for memory is refused before the table changes. Memory is judged by
    // what the machine has: where allocations are overcommitted, a reservation beyond it
    // succeeds and the process is killed later, when the pages are filled.
    const qint64 maxRecords = MaxRecords(options);
    const qint64 needed = qint64(table.RecordCount()) + lines;
    const qint64 capacity = table.Capacity();
    bool fits = needed <= maxRecords;
    if (fits && needed > capacity) {
        auto affordable = [&](qint64 records) {
            return budget.Fits((records - capacity) * TMeasureTable::RecordBytes);
        };
        qint64 target = std::min(std::max(needed, capacity * 3 / 2), maxRecords);
        if (!affordable(target))
            target = needed;
        fits = affordable(target);
        if (fits) {
            try {
                table.Reserve(int(target));
            } catch (const std::bad_alloc&) {
                fits = false;
            }
        }
    }
    if (!fits) {
        r.Error = TError::TooLarge;
        r.ErrorText = QStringLiteral("Not enough memory to open a file of %1 lines.").arg(lines);
        return r;
    }

    const int g = group < 0 ? table.GroupCount() : group;
    while (table.GroupCount() <= g)
        table.NewGroup();
    r.Group = g;

    const bool localEms = NumberFormatDiffers();
    TLabProgressGate gate(progress);
    qint64 index = 0;
    bool cancelled = false;
    bool poolFull = false;
    TStatsFold file;
    TLastCell<TMeasureTable::EmsWidth> lastEms;
    TLastCell<TMeasureTable::TimeWidth> lastTime;
    TLastCell<TMeasureTable::DateWidth> lastDate;

    ScanLines(t.b, t.e, true, [&](const TLine& line) {
        if ((index & 0x1FFF) == 0 && index > 0 && !gate.Report(index, lines)) {
            cancelled = true;
            return false;
        }
        ++index;
        const int fields = line.FieldCount();
        if (line.Open && fields < ReadingFields) {
            // The last line has no line end and not all the fields of a reading: a write that
            // stopped half way (power loss, full disk). "...,200" of "...,200.5" is no reading.
            const TSpan text = line.Text();
            if (text.b != text.e)
                ++r.CutLines;
            return true;
        }
        if (fields == 0)
            return true;
        const double v = ParseNumber(line.Field(2));
        const TTempUnit fileUnit = UnitOf(line.Field(4), t.Mode);
        double value;
        if (fileUnit == TTempUnit::Fahrenheit)
            value = tempUnit == TTempUnit::Fahrenheit ? v : TMeasureTable::ConvertTempF2C(v);
        else
            value = tempUnit == TTempUnit::Fahrenheit ? TMeasureTable::ConvertTempC2F(v) : v;
        value = TMeasureTable::KeepValue(value);

        TMeasureTable::TEmsCell ems;
        TMeasureTable::TTimeCell time;
        TMeasureTable::TDateCell date;
        if (!MakeFieldCell(table, line, 3, t.Mode, localEms, lastEms, ems)
            || !MakeFieldCell(table, line, 1, t.Mode, false, lastTime, time)
            || !MakeFieldCell(table, line, 0, t.Mode, false, lastDate, date)) {
            poolFull = true;
            return false;
        }
        table.AppendCells(value, g, tempUnit, ems, time, date);
        table.UpdateStatistics(value);
        file.Add(value);
        return true;
    });
    r.Records = int(file.Records);
    r.FileMin = file.Min;
    r.FileMax = file.Max;
    if (r.Records > 0)
        table.SetCurrentRow(table.RecordCount() - 1);
    if (poolFull) {
        r.Error = TError::TooLarge;
        r.ErrorText = QStringLiteral("The file holds more different texts than one table can keep "
                                     "(%1); it was read up to line %2.")
                          .arg(table.MaxPooledTexts())
                          .arg(index - 1);
        return r;
    }
    if (cancelled || !gate.Final(lines)) {
        r.Error = TError::Cancelled;
        r.ErrorText = QStringLiteral("Opening was cancelled.");
    }
    return r;
}
