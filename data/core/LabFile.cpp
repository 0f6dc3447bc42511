#include "data/core/LabFile.h"

#include "common/Notation.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <new>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>
#include <memory>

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
// character either) and trimmed; fields past the end are empty. False for a line to skip.
bool SplitLine(TSpan line, TSpan fields[5])
{
    line = Trim(line);
    if (line.b == line.e)
        return false;
    const char* comma = static_cast<const char*>(std::memchr(line.b, ',', size_t(line.size())));
    if (!comma)
        return false;
    const char* p = line.b;
    for (int i = 0; i < 5; ++i) {
        if (p == nullptr) {
            fields[i] = TSpan{line.e, line.e};
            continue;
        }
        const char* c = static_cast<const char*>(std::memchr(p, ',', size_t(line.e - p)));
        fields[i] = Trim(TSpan{p, c ? c : line.e});
        p = c ? c + 1 : nullptr;
    }
    return true;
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
    double v = 0.0;
    const auto res = std::from_chars(start, e, v);
    if (res.ec != std::errc() || res.ptr != e)
        return 0.0;
    return negative ? -v : v;
}

QString SpanText(TSpan s, TTextMode mode)
{
    if (s.ascii())
        return QString::fromLatin1(s.b, s.size());
    if (mode == TTextMode::Utf8)
        return QString::fromUtf8(s.b, s.size());
    return TLabFile::FromLegacy(QByteArray::fromRawData(s.b, s.size()));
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

bool IsValidUtf8(const char* data, qsizetype size)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(data);
    const unsigned char* e = p + size;
    while (p < e) {
        // Skip plain ASCII eight bytes at a time.
        while (e - p >= 8) {
            quint64 w;
            std::memcpy(&w, p, 8);
            if (w & 0x8080808080808080ULL)
                break;
            p += 8;
        }
        if (p >= e)
            break;
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int len;
        char32_t cp;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (e - p < len)
            return false;
        for (int i = 1; i < len; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        p += len;
    }
    return true;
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

TText PrepareText(const QByteArray& bytes)
{
    TText t;
    t.Encoding = TLabFile::DetectEncoding(bytes);
    const char* b = bytes.constData();
    const char* e = b + bytes.size();
    switch (t.Encoding) {
    case TLabFile::TEncoding::Utf8Bom:
        t.b = b + 3;
        t.e = e;
        break;
    case TLabFile::TEncoding::Utf16LE:
    case TLabFile::TEncoding::Utf16BE: {
        QStringDecoder dec(t.Encoding == TLabFile::TEncoding::Utf16LE ? QStringDecoder::Utf16LE
                                                                      : QStringDecoder::Utf16BE);
        const QString text = dec.decode(QByteArrayView(b + 2, e - b - 2));
        t.Holder = text.toUtf8();
        t.b = t.Holder.constData();
        t.e = t.b + t.Holder.size();
        break;
    }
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
template <class F> void ForEachLine(const char* b, const char* e, F&& f)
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

QByteArray TLabFile::ToLegacy(const QString& text)
{
    QStringEncoder enc("GBK");
    return enc.encode(text);
}

QString TLabFile::FromLegacy(const QByteArray& bytes)
{
    QStringDecoder dec("GBK");
    return dec.decode(bytes);
}

TLabFile::TEncoding TLabFile::DetectEncoding(const QByteArray& bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return TEncoding::Utf8Bom;
    if (bytes.startsWith("\xFF\xFE"))
        return TEncoding::Utf16LE;
    if (bytes.startsWith("\xFE\xFF"))
        return TEncoding::Utf16BE;
    return IsValidUtf8(bytes.constData(), bytes.size()) ? TEncoding::Utf8 : TEncoding::Legacy;
}

// --- reading -------------------------------------------------------------------------------------

bool TLabFile::ParseLine(const QString& line, TLabLine& out)
{
    const QByteArray utf8 = line.toUtf8();
    TSpan f[5];
    if (!SplitLine(TSpan{utf8.constData(), utf8.constData() + utf8.size()}, f))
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
} // namespace

qint64 TLabFile::MaxRecords() { return g_maxRecords; }
void TLabFile::SetMaxRecords(qint64 maxRecords) { g_maxRecords = std::clamp<qint64>(maxRecords, 0, INT_MAX); }

TLabFile::TOpenResult TLabFile::Open(const QString& fileName, TMeasureTable& table, int tempUnit,
                                     int group, const TProgress& progress)
{
    TOpenResult r;
    const QFileInfo info(fileName);
    if (!info.exists() || info.isDir()) {
        r.Error = TError::FileNotFound;
        r.ErrorText = QStringLiteral("File \"%1\" not found.").arg(fileName);
        return r;
    }
    if (!info.isFile()) { // a device or a pipe may never end
        r.Error = TError::ReadError;
        r.ErrorText = QStringLiteral("Cannot read \"%1\": not a regular file.").arg(fileName);
        return r;
    }
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        r.Error = TError::ReadError;
        r.ErrorText = QStringLiteral("Cannot read \"%1\": %2").arg(fileName, file.errorString());
        return r;
    }
    // Map the file where possible: no copy of a large file.
    const qint64 size = file.size();
    if (size > 0) {
        if (uchar* map = file.map(0, size)) {
            const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(map), size);
            r = OpenBytes(bytes, table, tempUnit, group, progress);
            file.unmap(map);
            return r;
        }
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        r.Error = TError::ReadError;
        r.ErrorText = QStringLiteral("Cannot read \"%1\": %2").arg(fileName, file.errorString());
        return r;
    }
    return OpenBytes(bytes, table, tempUnit, group, progress);
}

TLabFile::TOpenResult TLabFile::OpenBytes(const QByteArray& bytes, TMeasureTable& table,
                                          int tempUnit, int group, const TProgress& progress)
{
    TOpenResult r;
    const TText t = PrepareText(bytes);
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
    const qint64 lines = CountLines(t.b, t.e);
    r.Lines = int(lines);
    if (lines == 0) {
        r.Error = TError::NoLines;
        r.ErrorText = QStringLiteral("The file holds no line.");
        return r;
    }

    // Room for every line at once; grow geometrically when many files are opened one by one.
    // A file too large for memory is refused before the table changes.
    const size_t needed = size_t(table.RecordCount()) + size_t(lines);
    bool fits = needed <= size_t(MaxRecords());
    if (fits && needed > table.FValues.capacity()) {
        try {
            table.Reserve(int(std::min<size_t>(std::max(needed, table.FValues.capacity() * 3 / 2),
                                               size_t(MaxRecords()))));
        } catch (const std::bad_alloc&) {
            fits = false;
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
    const uint16_t unitCode = toFahrenheit ? 1 : 0;
    const bool localEms = NumberFormatDiffers();
    TProgressGate gate(progress);
    qint64 index = 0;
    bool cancelled = false;
    bool first = true;
    QByteArray lastEms, lastTime, lastDate; // raw text of the last decoded cell of each column

    ForEachLine(t.b, t.e, [&](TSpan line) {
        if ((index & 0x1FFF) == 0 && index > 0 && !gate.Report(index, lines)) {
            cancelled = true;
            return false;
        }
        ++index;
        TSpan f[5];
        if (!SplitLine(line, f))
            return true;
        const double v = ParseNumber(f[2]);
        const bool fahrenheitFile = IsFahrenheit(f[4], t.Mode);
        double value;
        if (fahrenheitFile)
            value = toFahrenheit ? v : TMeasureTable::ConvertTempF2C(v);
        else
            value = toFahrenheit ? TMeasureTable::ConvertTempC2F(v) : v;

        table.FValues.push_back(value);
        table.FGroups.push_back(g);
        table.FUnits.push_back(unitCode);
        auto put = [&](auto& column, TSpan s, int width, bool ems, QByteArray& lastRaw) {
            column.emplace_back();
            auto& cell = column.back();
            if (!ems || !localEms) {
                if (s.ascii() && std::memchr(s.b, 0, size_t(s.size())) == nullptr) {
                    const qsizetype n = std::min<qsizetype>(s.size(), width);
                    std::memset(cell.b, 0, sizeof cell.b);
                    std::memcpy(cell.b, s.b, size_t(n));
                    lastRaw = QByteArray();
                    return;
                }
            }
            // Texts that need decoding (a Chinese date, say) mostly repeat from line to line:
            // reuse the cell of the line before.
            const QByteArrayView raw(s.b, s.size());
            if (column.size() > 1 && !lastRaw.isNull() && raw == lastRaw) {
                cell = column[column.size() - 2];
                return;
            }
            QString text = SpanText(s, t.Mode);
            if (ems && localEms)
                text = Notation::ToLocal(text);
            TMeasureTable::PutCell(cell, TMeasureTable::CutToWidth(text, width), table);
            lastRaw = raw.toByteArray();
        };
        put(table.FEms, f[3], TMeasureTable::EmsWidth, true, lastEms);
        put(table.FTimes, f[1], TMeasureTable::TimeWidth, false, lastTime);
        put(table.FDates, f[0], TMeasureTable::DateWidth, false, lastDate);
        table.NoteGroupOfRow(table.RecordCount() - 1);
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
    if (cancelled || !gate.Final(lines)) {
        r.Error = TError::Cancelled;
        r.ErrorText = QStringLiteral("Opening was cancelled.");
    }
    return r;
}

// --- writing -------------------------------------------------------------------------------------

namespace {

// The destination of a write: a temporary file in the target's folder that replaces the target
// on Commit(), or, for a device or pipe (which cannot be replaced), the target itself.
class TTargetWriter
{
public:
    explicit TTargetWriter(const QString& fileName) : FName(fileName) {}

    bool Open()
    {
        QFileInfo info(FName);
        QString target = FName;
        if (info.isSymLink()) {
            // Replace the file the link points to and keep the link.
            target = info.symLinkTarget();
            info = QFileInfo(target);
        }
        if (info.isDir())
            return Fail(QStringLiteral("it is a folder"));
        if (info.exists() && !info.isFile()) {
            FDevice.reset(new QFile(target));
            if (!FDevice->open(QIODevice::WriteOnly | QIODevice::Unbuffered))
                return Fail(FDevice->errorString());
            return true;
        }
        auto* file = new QSaveFile(target);
        FSave.reset(file);
        file->setDirectWriteFallback(false);
        if (!file->open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return Fail(file->errorString());
        return true;
    }

    bool Write(const char* data, qsizetype size)
    {
        QIODevice* dev = FSave ? static_cast<QIODevice*>(FSave.get()) : FDevice.get();
        if (dev->write(data, size) != size)
            return Fail(dev->errorString());
        return true;
    }

    bool Commit()
    {
        if (FSave) {
            if (!FSave->commit())
                return Fail(FSave->errorString());
            return true;
        }
        FDevice->close();
        if (FDevice->error() != QFileDevice::NoError)
            return Fail(FDevice->errorString());
        return true;
    }

    // Drops what was written; an old file stays as it was.
    void Cancel()
    {
        if (FSave && FSave->isOpen()) {
            FSave->cancelWriting();
            FSave->commit();
        }
    }

    QString ErrorText() const { return FError; }

private:
    bool Fail(const QString& why)
    {
        if (FError.isEmpty())
            FError = QStringLiteral("Cannot write \"%1\": %2").arg(FName, why);
        return false;
    }

    QString FName;
    QString FError;
    std::unique_ptr<QSaveFile> FSave;
    std::unique_ptr<QFile> FDevice;
};

constexpr qsizetype kChunk = 256 * 1024;
constexpr qsizetype kMaxLine = 128; // the longest line a record can give (fields are cut to width)

} // namespace

bool TLabFile::EncodeRows(const TMeasureTable& table, int dataGroupIndex, const TProgress& progress,
                          const TSink& sink, int* records)
{
    const int n = table.RecordCount();
    const bool standardEms = NumberFormatDiffers();
    TProgressGate gate(progress);
    int written = 0;
    std::unique_ptr<char[]> buffer(new char[size_t(kChunk + kMaxLine)]);
    char* const start = buffer.get();
    char* p = start;

    auto putText = [&](const QString& text) {
        const QByteArray b = ToLegacy(text);
        std::memcpy(p, b.constData(), size_t(std::min<qsizetype>(b.size(), kMaxLine / 8)));
        p += std::min<qsizetype>(b.size(), kMaxLine / 8);
    };
    // Pooled (non-ASCII) texts repeat: encode each one once.
    std::vector<QByteArray> pooled[2];
    auto putPooled = [&](const auto& cell, bool ems) {
        const size_t idx = size_t(static_cast<unsigned char>(cell.b[1])) |
                           (size_t(static_cast<unsigned char>(cell.b[2])) << 8) |
                           (size_t(static_cast<unsigned char>(cell.b[3])) << 16);
        std::vector<QByteArray>& cache = pooled[ems && standardEms ? 1 : 0];
        if (cache.size() <= idx)
            cache.resize(size_t(table.FPool.size()));
        if (idx < cache.size() && cache[idx].isNull()) {
            const QString text = table.GetCell(cell);
            cache[idx] = ToLegacy(ems && standardEms ? Notation::ToStandard(text) : text);
            if (cache[idx].isNull())
                cache[idx] = QByteArray("");
        }
        if (idx < cache.size()) {
            const qsizetype n = std::min<qsizetype>(cache[idx].size(), kMaxLine / 8);
            std::memcpy(p, cache[idx].constData(), size_t(n));
            p += n;
        }
    };
    auto putCell = [&](const auto& cell, bool ems) {
        if (static_cast<unsigned char>(cell.b[0]) == 0xFF) {
            putPooled(cell, ems);
            return;
        }
        if (ems && standardEms) {
            putText(Notation::ToStandard(
                QString::fromLatin1(cell.b, qsizetype(strnlen(cell.b, sizeof cell.b)))));
            return;
        }
        for (size_t i = 0; i < sizeof cell.b && cell.b[i]; ++i)
            *p++ = cell.b[i];
    };

    for (int row = 0; row < n; ++row) {
        if ((row & 0x3FFF) == 0 && row > 0 && !gate.Report(row, n))
            return false;
        if (dataGroupIndex != -1 && table.FGroups[size_t(row)] != dataGroupIndex)
            continue;
        putCell(table.FDates[size_t(row)], false);
        *p++ = ',';
        putCell(table.FTimes[size_t(row)], false);
        *p++ = ',';
        p += TMeasureTable::WriteStandard(table.FValues[size_t(row)], p);
        *p++ = ',';
        putCell(table.FEms[size_t(row)], true);
        *p++ = ',';
        switch (table.FUnits[size_t(row)]) {
        case 0: *p++ = char(0xA1); *p++ = char(0xE6); break;
        case 1: *p++ = char(0xA8); *p++ = char(0x48); break;
        case 2: break;
        default: putText(table.Unit(row)); break;
        }
        *p++ = '\r';
        *p++ = '\n';
        ++written;
        if (p - start >= kChunk) {
            if (!sink(start, p - start))
                return false;
            p = start;
        }
    }
    if (p > start && !sink(start, p - start))
        return false;
    if (!gate.Final(n))
        return false;
    if (records)
        *records = written;
    return true;
}

QByteArray TLabFile::Encode(const TMeasureTable& table, int dataGroupIndex,
                            const TProgress& progress, int* records)
{
    if (records)
        *records = 0;
    QByteArray out;
    if (table.IsEmpty())
        return out;
    out.reserve(qsizetype(dataGroupIndex < 0 ? table.RecordCount()
                                             : table.GroupRecordCount(dataGroupIndex)) * 34);
    const bool ok = EncodeRows(table, dataGroupIndex, progress, [&](const char* data, qsizetype size) {
        out.append(data, size);
        return true;
    }, records);
    if (!ok) {
        if (records)
            *records = 0;
        return QByteArray();
    }
    return out;
}

TLabFile::TSaveResult TLabFile::Save(const QString& fileName, const TMeasureTable& table,
                                     int dataGroupIndex, const TProgress& progress)
{
    TSaveResult r;
    const int qualifying = dataGroupIndex == -1 ? table.RecordCount() : table.GroupRecordCount(dataGroupIndex);
    if (qualifying == 0) {
        r.Error = TError::NoRecords;
        r.ErrorText = QStringLiteral("There is no record to save.");
        return r;
    }
    TTargetWriter writer(fileName);
    if (!writer.Open()) {
        r.Error = TError::WriteError;
        r.ErrorText = writer.ErrorText();
        return r;
    }
    bool writeFailed = false;
    int records = 0;
    const bool ok = EncodeRows(table, dataGroupIndex, progress, [&](const char* data, qsizetype size) {
        writeFailed = !writer.Write(data, size);
        return !writeFailed;
    }, &records);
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

