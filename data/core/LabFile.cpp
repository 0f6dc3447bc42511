#include "data/core/LabFile.h"

#include "common/FileErrors.h"
#include "common/LegacyCodec.h"
#include "common/Notation.h"
#include "common/SafeFile.h"
#include "common/SystemMemory.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

using TProgress = TLabFile::TProgress;

// A run of bytes inside the file's text.
struct TSpan
{
    const char* b = nullptr;
    const char* e = nullptr;
    qsizetype size() const { return e - b; }
    bool ascii() const
    {
        for (const char* p = b; p < e; ++p)
            if (static_cast<unsigned char>(*p) >= 0x80)
                return false;
        return true;
    }
};

enum class TTextMode { Utf8, Legacy };

// Date, time, value, emissivity and unit.
constexpr int ReadingFields = 5;

// Trimming removes characters whose code is 32 or lower. Bytes up to 0x20 are single
// characters in UTF-8 and in GBK (trail bytes of GBK start at 0x40), so bytes will do.
TSpan Trim(TSpan s)
{
    while (s.b < s.e && static_cast<unsigned char>(*s.b) <= 0x20)
        ++s.b;
    while (s.e > s.b && static_cast<unsigned char>(s.e[-1]) <= 0x20)
        --s.e;
    return s;
}

// Fields 0 to 4 of a trimmed line, split at commas (a comma is never part of a GBK double-byte
// character either) and trimmed; fields past the end are empty. plain[i] tells that field i is
// plain ASCII without NUL. Returns how many fields the line has (5 for five or more), 0 for a
// line to skip (blank, or without a comma). One pass over the bytes: lines are short, and a
// library search per field costs more than it saves.
int SplitLine(TSpan line, TSpan fields[5], bool plain[5])
{
    line = Trim(line);
    if (line.b == line.e)
        return 0;
    int i = 0;
    const char* start = line.b;
    unsigned char wide = 0; // bits 7 of the bytes so far, or 0x80 for a NUL
    for (const char* p = line.b; p < line.e; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == ',') {
            fields[i] = Trim(TSpan{start, p});
            plain[i] = wide == 0;
            start = p + 1;
            wide = 0;
            if (++i == 5)
                return 5;
            continue;
        }
        wide |= c == 0 ? 0x80 : (c & 0x80);
    }
    if (i == 0)
        return 0; // no comma
    fields[i] = Trim(TSpan{start, line.e});
    plain[i] = wide == 0;
    const int count = i + 1;
    while (++i < 5) {
        fields[i] = TSpan{line.e, line.e};
        plain[i] = true;
    }
    return count;
}

// A decimal number in standard form: [+|-] digits [. digits] [e [+|-] digits], with at least
// one digit before the exponent. Anything else, or a value out of range, is 0.
double ParseNumber(TSpan s)
{
    const char* p = s.b;
    const char* e = s.e;
    if (p == e)
        return 0.0;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    const char* start = p;
    int digits = 0;
    while (p < e && *p >= '0' && *p <= '9') {
        ++p;
        ++digits;
    }
    if (p < e && *p == '.') {
        ++p;
        while (p < e && *p >= '0' && *p <= '9') {
            ++p;
            ++digits;
        }
    }
    if (digits == 0)
        return 0.0;
    if (p < e && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p < e && (*p == '+' || *p == '-'))
            ++p;
        const char* expStart = p;
        while (p < e && *p >= '0' && *p <= '9')
            ++p;
        if (p == expStart)
            return 0.0;
    }
    if (p != e)
        return 0.0;
    // Up to 15 digits without exponent: the digits as a whole number and one division by a
    // power of ten, both exact in a double, give the correctly rounded value, as below.
    if (digits <= 15 && (p - start) <= 16) {
        static constexpr double kPow10[] = {1e0, 1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7, 1e8,
                                            1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16};
        std::int64_t whole = 0;
        int decimals = -1;
        bool exponent = false;
        for (const char* q = start; q < e; ++q) {
            if (*q == '.') {
                decimals = 0;
                continue;
            }
            if (*q < '0' || *q > '9') {
                exponent = true;
                break;
            }
            whole = whole * 10 + (*q - '0');
            if (decimals >= 0)
                ++decimals;
        }
        if (!exponent) {
            const double v = double(whole) / kPow10[decimals < 0 ? 0 : decimals];
            return negative ? -v : v;
        }
    }
    double v = 0.0;
    const auto res = std::from_chars(start, e, v);
    if (res.ec != std::errc() || res.ptr != e)
        return 0.0;
    return negative ? -v : v;
}

// UTF-8 text. A field may start with U+FEFF (a zero-width space in mid-file): a character of
// the text, where QString::fromUtf8 would drop it as a byte-order mark.
QString DecodeUtf8(QByteArrayView bytes)
{
    QStringDecoder dec(QStringConverter::Utf8,
                       QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    return dec.decode(bytes);
}

QString SpanText(TSpan s, TTextMode mode)
{
    if (s.ascii())
        return QString::fromLatin1(s.b, s.size());
    if (mode == TTextMode::Utf8)
        return DecodeUtf8(QByteArrayView(s.b, s.size()));
    return LegacyCodec::FromLegacy(QByteArrayView(s.b, s.size()));
}

// The unit field means Fahrenheit when it is "F", "f" or "℉".
bool IsFahrenheit(TSpan u, TTextMode mode)
{
    const qsizetype n = u.size();
    if (n == 1)
        return u.b[0] == 'F' || u.b[0] == 'f';
    if (mode == TTextMode::Utf8)
        return n == 3 && std::memcmp(u.b, "\xE2\x84\x89", 3) == 0;
    return n == 2 && std::memcmp(u.b, "\xA8\x48", 2) == 0;
}

// Calls progress at most every ProgressIntervalMs; false when it asks to stop.
class TProgressGate
{
public:
    explicit TProgressGate(const TProgress& progress) : FProgress(progress) { FTimer.start(); }
    bool Report(qint64 done, qint64 total)
    {
        if (!FProgress || FTimer.elapsed() < TLabFile::ProgressIntervalMs)
            return true;
        FTimer.restart();
        return FProgress(done, total);
    }
    bool Final(qint64 total) { return !FProgress || FProgress(total, total); }

private:
    const TProgress& FProgress;
    QElapsedTimer FTimer;
};

// True when the user's number notation differs from the standard one, so that emissivity
// texts need converting between the two.
bool NumberFormatDiffers()
{
    const QString sample = QStringLiteral("1,234.5");
    return Notation::ToLocal(sample) != sample;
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

// Calls f(span) for every line (split at CR LF, lone CR and lone LF; a final line end makes
// no extra line). Stops early when f returns false.
template <class F>
void ForEachLine(const char* b, const char* e, F&& f)
{
    const char* p = b;
    while (p < e) {
        const char* q = p;
        while (q < e && *q != '\n' && *q != '\r')
            ++q;
        if (!f(TSpan{p, q}))
            return;
        if (q < e && *q == '\r' && q + 1 < e && q[1] == '\n')
            q += 2;
        else if (q < e)
            ++q;
        p = q;
    }
}

qint64 CountLines(const char* b, const char* e)
{
    qint64 n = 0;
    const char* p = b;
    while (p < e) {
        const char* lf = static_cast<const char*>(std::memchr(p, '\n', size_t(e - p)));
        const char* stop = lf ? lf : e;
        // Lone CRs end lines too; a CR right before the LF belongs to a CR LF.
        const char* segEnd = (lf && stop > p && stop[-1] == '\r') ? stop - 1 : stop;
        const char* s = p;
        while (s < segEnd) {
            const char* c = static_cast<const char*>(std::memchr(s, '\r', size_t(segEnd - s)));
            if (!c)
                break;
            ++n;
            s = c + 1;
        }
        if (!lf) {
            if (s < e)
                ++n; // text after the last line end
            break;
        }
        ++n;
        p = lf + 1;
    }
    return n;
}

} // namespace

// --- encodings ------------------------------------------------------------------------------------

TLabFile::TEncoding TLabFile::DetectEncoding(const QByteArray& bytes)
{
    switch (LegacyCodec::DetectBom(bytes)) {
    case LegacyCodec::TBom::Utf8:
        return TEncoding::Utf8Bom;
    case LegacyCodec::TBom::Utf16LE:
        return TEncoding::Utf16LE;
    case LegacyCodec::TBom::Utf16BE:
        return TEncoding::Utf16BE;
    case LegacyCodec::TBom::None:
        break;
    }
    return LegacyCodec::IsValidUtf8(bytes) ? TEncoding::Utf8 : TEncoding::Legacy;
}

// --- reading -------------------------------------------------------------------------------------

bool TLabFile::ParseLine(const QString& line, TLabLine& out)
{
    const QByteArray utf8 = line.toUtf8();
    TSpan f[5];
    bool plain[5];
    if (SplitLine(TSpan{utf8.constData(), utf8.constData() + utf8.size()}, f, plain) == 0)
        return false;
    out.Date = SpanText(f[0], TTextMode::Utf8);
    out.Time = SpanText(f[1], TTextMode::Utf8);
    out.ValueText = SpanText(f[2], TTextMode::Utf8);
    out.Ems = SpanText(f[3], TTextMode::Utf8);
    out.UnitText = SpanText(f[4], TTextMode::Utf8);
    out.Value = ParseNumber(f[2]);
    out.Fahrenheit = IsFahrenheit(f[4], TTextMode::Utf8);
    return true;
}

namespace {

qint64 g_maxRecords = INT_MAX;
qint64 g_memoryLimit = -1;

constexpr qint64 kReadChunk = 8 * 1024 * 1024;

// The memory one open may still take. The system is asked once, and only for amounts large
// enough to matter; a limit that was set counts everything taken.
class TMemoryBudget
{
public:
    bool Fits(qint64 bytes)
    {
        if (g_memoryLimit < 0 && bytes <= kAlwaysFits)
            return true;
        if (!FKnown) {
            FRoom = TLabFile::MemoryLimit();
            FKnown = true;
        }
        return FRoom < 0 || bytes <= FRoom;
    }
    // Memory taken since: the system's own figure shows it by itself.
    void Take(qint64 bytes)
    {
        if (g_memoryLimit >= 0 && FKnown)
            FRoom = std::max<qint64>(FRoom - bytes, 0);
    }

private:
    static constexpr qint64 kAlwaysFits = 16 * 1024 * 1024;
    qint64 FRoom = -1;
    bool FKnown = false;
};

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

} // namespace

qint64 TLabFile::MaxRecords()
{
    return g_maxRecords;
}
void TLabFile::SetMaxRecords(qint64 maxRecords)
{
    g_maxRecords = std::clamp<qint64>(maxRecords, 0, INT_MAX);
}
qint64 TLabFile::MemoryLimit()
{
    return g_memoryLimit >= 0 ? g_memoryLimit : SystemMemory::Available();
}
void TLabFile::SetMemoryLimit(qint64 bytes)
{
    g_memoryLimit = bytes < 0 ? -1 : bytes;
}

TLabFile::TOpenResult TLabFile::Open(const QString& fileName, TMeasureTable& table, int tempUnit, int group,
                                     const TProgress& progress, TBinary binary)
{
    TOpenResult r;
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
    if (!TMemoryBudget().Fits(size)) {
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
    r = OpenBytes(bytes, table, tempUnit, group, progress, binary);
    // A file shortened while it was read may have given a mix of old and new contents.
    const qint64 now = CurrentSize(file);
    if (r.Ok() && now >= 0 && now < size) {
        r.Error = TError::ReadError;
        r.ErrorText = shortened;
    }
    return r;
}

TLabFile::TOpenResult TLabFile::OpenBytes(const QByteArray& bytes, TMeasureTable& table, int tempUnit, int group,
                                          const TProgress& progress, TBinary binary)
{
    TOpenResult r;
    const TEncoding encoding = DetectEncoding(bytes);
    TMemoryBudget budget;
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
        ForEachLine(t.b, t.e, [&](TSpan line) {
            line = Trim(line);
            r.HasNul = std::memchr(line.b, 0, size_t(line.size())) != nullptr;
            return !r.HasNul;
        });
    }
    if (r.HasNul && binary == TBinary::Refuse) {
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
    const qint64 needed = qint64(table.RecordCount()) + lines;
    const qint64 capacity = table.Capacity();
    bool fits = needed <= MaxRecords();
    if (fits && needed > capacity) {
        auto affordable = [&](qint64 records) {
            return budget.Fits((records - capacity) * TMeasureTable::RecordBytes);
        };
        qint64 target = std::min(std::max(needed, capacity * 3 / 2), MaxRecords());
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

    const bool toFahrenheit = tempUnit == TMeasureTable::Fahrenheit;
    const int unit = toFahrenheit ? TMeasureTable::Fahrenheit : TMeasureTable::Celsius;
    const bool localEms = NumberFormatDiffers();
    TProgressGate gate(progress);
    qint64 index = 0;
    bool cancelled = false;
    bool poolFull = false;
    bool first = true;
    TLastCell<TMeasureTable::EmsWidth> lastEms;
    TLastCell<TMeasureTable::TimeWidth> lastTime;
    TLastCell<TMeasureTable::DateWidth> lastDate;

    ForEachLine(t.b, t.e, [&](TSpan line) {
        if ((index & 0x1FFF) == 0 && index > 0 && !gate.Report(index, lines)) {
            cancelled = true;
            return false;
        }
        ++index;
        TSpan f[5];
        bool plain[5];
        const int fields = SplitLine(line, f, plain);
        if (line.e == t.e && fields < ReadingFields) {
            // The last line has no line end and not all the fields of a reading: a write that
            // stopped half way (power loss, full disk). "...,200" of "...,200.5" is no reading.
            const TSpan text = Trim(line);
            if (text.b != text.e)
                ++r.CutLines;
            return true;
        }
        if (fields == 0)
            return true;
        const double v = ParseNumber(f[2]);
        const bool fahrenheitFile = IsFahrenheit(f[4], t.Mode);
        double value;
        if (fahrenheitFile)
            value = toFahrenheit ? v : TMeasureTable::ConvertTempF2C(v);
        else
            value = toFahrenheit ? TMeasureTable::ConvertTempC2F(v) : v;
        value = TMeasureTable::KeepValue(value);

        TMeasureTable::TEmsCell ems;
        TMeasureTable::TTimeCell time;
        TMeasureTable::TDateCell date;
        if (!MakeFieldCell(table, f[3], plain[3], t.Mode, localEms, lastEms, ems)
            || !MakeFieldCell(table, f[1], plain[1], t.Mode, false, lastTime, time)
            || !MakeFieldCell(table, f[0], plain[0], t.Mode, false, lastDate, date)) {
            poolFull = true;
            return false;
        }
        table.AppendCells(value, g, unit, ems, time, date);
        table.UpdateStatistics(value);
        if (first) {
            r.FileMin = r.FileMax = value;
            first = false;
        } else {
            if (value < r.FileMin)
                r.FileMin = value;
            if (value > r.FileMax)
                r.FileMax = value;
        }
        ++r.Records;
        return true;
    });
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

// --- writing -------------------------------------------------------------------------------------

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

TLabFile::TEncoding TLabFile::WriteEncoding(const TMeasureTable& table, int dataGroupIndex)
{
    return NeedsUtf8(table, dataGroupIndex, NumberFormatDiffers()) ? TEncoding::Utf8Bom : TEncoding::Legacy;
}

bool TLabFile::EncodeRows(const TMeasureTable& table, int dataGroupIndex, const TProgress& progress, const TSink& sink,
                          int* records, TEncoding* encoding)
{
    const int n = table.RecordCount();
    const bool standardEms = NumberFormatDiffers();
    const bool utf8 = NeedsUtf8(table, dataGroupIndex, standardEms);
    if (encoding)
        *encoding = utf8 ? TEncoding::Utf8Bom : TEncoding::Legacy;
    TTextBytes texts(table, utf8, standardEms);
    TProgressGate gate(progress);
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

QByteArray TLabFile::Encode(const TMeasureTable& table, int dataGroupIndex, const TProgress& progress, int* records)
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

TLabFile::TSaveResult TLabFile::Save(const QString& fileName, const TMeasureTable& table, int dataGroupIndex,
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
