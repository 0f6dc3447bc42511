#include "data/core/LabStats.h"

#include "common/LegacyCodec.h"
#include "data/core/LabScanner.h"
#include "data/core/MeasureTable.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace LabScan;

namespace {

// The values of a part, in file order, two bytes each: every fresh page of memory costs a
// fault, which takes longer than the work on the lines it holds. A value of one decimal below
// 1638.4 in magnitude is its tenths code (see LabScan::ParseNumber), any other value follows in Others.
struct TValues
{
    static constexpr quint16 Other = 0xFFFF; // the next value of Others

    std::vector<quint16> Codes; // tenths codes or Other
    std::vector<double> Others;

    // value, whose tenths code is tenths, or -1 when not known.
    Q_ALWAYS_INLINE void Append(double value, int tenths)
    {
        if (tenths < 0) {
            const double a = std::fabs(value);
            const double t = a * 10.0;
            if (t < double(TenthsCount) - 0.5) {
                const int k = int(std::lround(t));
                if (Tenths[size_t(k)] == a)
                    tenths = k + (std::signbit(value) ? NegativeTenths : 0);
            }
        }
        if (tenths >= 0) {
            Codes.push_back(quint16(tenths));
            return;
        }
        Codes.push_back(Other);
        Others.push_back(value);
    }
    size_t size() const { return Codes.size(); }
    bool empty() const { return Codes.empty(); }
};

// What one thread found in its part of the file. Each on cache lines of its own: threads that
// write to one line slow each other down to less than one thread alone.
struct alignas(64) TPartResult
{
    TValues Values;                                        // display unit, in file order
    double Min = std::numeric_limits<double>::infinity();  // of Values: the first of equal ones,
    double Max = -std::numeric_limits<double>::infinity(); // as the table keeps it
    qint64 Lines = 0;
    qint64 CutLines = 0;         // the last line, cut off (see TLabFile::Open)
    bool Nul = false;            // a NUL byte: the data view's rules for it are TLabFile's
    bool Utf8Fahrenheit = false; // a unit field of the bytes of "℉" in UTF-8
    bool ValidUtf8 = true;       // checked only when asked
    bool ReadFailed = false;     // the file ended early or could not be read
};

// Folds the lines of a part into result: the values in the display unit (within
// TMeasureTable::ValueLimit), lines and cut lines counted as TLabFile::Open counts them.
class TPartFolder
{
public:
    TPartFolder(bool toFahrenheit, bool utf8, TPartResult& result)
        : FToFahrenheit(toFahrenheit),
          FMode(utf8 ? TTextMode::Utf8 : TTextMode::Legacy),
          FResult(result)
    {
    }

    Q_ALWAYS_INLINE bool operator()(const TLine& line)
    {
        ++FResult.Lines;
        const int fields = line.FieldCount();
        if (line.Open && fields < ReadingFields) {
            const TSpan text = line.Text();
            if (text.b != text.e)
                ++FResult.CutLines;
            return true;
        }
        if (fields == 0)
            return true;
        int tenths;
        const double v = ParseNumber(line.Field(2), tenths);
        const TUnitBytes unit = UnitBytes(line.Field(4));
        if (unit == TUnitBytes::Utf8F)
            FResult.Utf8Fahrenheit = true;
        const bool fahrenheitFile = UnitOf(unit, FMode) == TTempUnit::Fahrenheit;
        double value = v; // in its unit, within the limit when it has a tenths code
        if (fahrenheitFile != FToFahrenheit) {
            value = fahrenheitFile ? TMeasureTable::ConvertTempF2C(v) : TMeasureTable::ConvertTempC2F(v);
            tenths = -1;
        }
        value = TMeasureTable::KeepValue(value);
        FResult.Min = value < FResult.Min ? value : FResult.Min;
        FResult.Max = value > FResult.Max ? value : FResult.Max;
        FResult.Values.Append(value, tenths);
        return true;
    }

private:
    const bool FToFahrenheit;
    const TTextMode FMode;
    TPartResult& FResult;
};

#ifdef Q_OS_UNIX

// The last LF in [b, e), or null. Lines are short: it is near the end.
const char* LastLineFeed(const char* b, const char* e)
{
    while (e > b)
        if (*--e == '\n')
            return e;
    return nullptr;
}

// Reads size bytes at offset; false when the file ends before or cannot be read.
bool ReadAt(int fd, char* to, qint64 size, qint64 offset)
{
    while (size > 0) {
        const ssize_t n = ::pread(fd, to, size_t(size), off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        to += n;
        size -= n;
        offset += n;
    }
    return true;
}

// Scans the lines of the file's bytes [begin, end), which start and end at line boundaries,
// reading a block at a time; a line cut by a block's end is carried into the next block.
void ScanPart(int fd, qint64 begin, qint64 end, bool toFahrenheit, bool utf8, qint64 blockBytes, TPartResult& result)
{
    try {
        result.Values.Codes.reserve(size_t((end - begin) / 24 + 16));
        TPartFolder folder(toFahrenheit, utf8, result);
        std::vector<char> buffer;
        qsizetype carried = 0;
        qint64 offset = begin;
        while (offset < end) {
            const qint64 want = std::min(blockBytes, end - offset);
            if (buffer.size() < size_t(carried + want))
                buffer.resize(size_t(carried + want));
            if (!ReadAt(fd, buffer.data() + carried, want, offset)) {
                result.ReadFailed = true;
                return;
            }
            offset += want;
            const char* b = buffer.data();
            const char* e = b + carried + want;
            const bool last = offset >= end;
            const char* cut = e;
            if (!last) {
                const char* lf = LastLineFeed(b + carried, e); // the carried bytes hold none
                if (!lf) {                                     // no line ends yet: read on
                    carried = e - b;
                    continue;
                }
                cut = lf + 1;
            }
            if (std::memchr(b, 0, size_t(cut - b))) {
                result.Nul = true;
                return;
            }
            if (utf8 && result.ValidUtf8)
                result.ValidUtf8 = LegacyCodec::IsValidUtf8(QByteArrayView(b, cut - b));
            ScanLines(b, cut, last, folder);
            carried = e - cut;
            std::memmove(buffer.data(), cut, size_t(carried));
        }
    } catch (const std::bad_alloc&) {
        result.ReadFailed = true; // the data view's reader says what memory allows
    }
}

// Where the parts of a file of size bytes start: each after a LF, so that lines and CR LF
// pairs stay whole; a part without a LF in its first window joins the one before.
std::vector<qint64> PartStarts(int fd, qint64 size, int parts)
{
    std::vector<qint64> starts{0};
    constexpr qint64 window = 64 * 1024;
    std::vector<char> buffer(static_cast<size_t>(window));
    for (int i = 1; i < parts; ++i) {
        const qint64 from = std::max(size * i / parts - 1, starts.back());
        const qint64 n = std::min(window, size - from);
        if (n <= 0 || !ReadAt(fd, buffer.data(), n, from))
            break;
        const char* lf = static_cast<const char*>(std::memchr(buffer.data(), '\n', size_t(n)));
        if (!lf)
            continue;
        const qint64 at = from + (lf - buffer.data()) + 1;
        if (at < size && at > starts.back())
            starts.push_back(at);
    }
    return starts;
}

// Folds the values of a part into f, as Add would one by one: the part's own minimum and
// maximum, the total value by value in order.
void AddPart(TLabStats::TFigures& f, const TPartResult& part)
{
    const quint16* codes = part.Values.Codes.data();
    const double* other = part.Values.Others.data();
    f.AddRun(qint64(part.Values.size()), part.Min, part.Max, [&] {
        const unsigned c = *codes++;
        if (c == TValues::Other)
            return *other++;
        const double v = Tenths[c & (NegativeTenths - 1)];
        return c & NegativeTenths ? -v : v;
    });
}

// The figures a scan adds up: those of the file alone and, unless the file is the first (whose
// total is its own), the running ones of all files.
struct TFolding
{
    TLabStats::TFigures File;
    TLabStats::TFigures Total;
    bool First = true;

    void Fold(const TPartResult& part)
    {
        AddPart(File, part);
        if (!First)
            AddPart(Total, part);
    }
};

// Scans the whole file in parts on several threads and folds each part into folding, in file
// order, as soon as it and those before it are done. False when the data view's reader must take
// over (see TLabStats); folding is then incomplete.
bool ScanFile(int fd, qint64 size, bool toFahrenheit, bool utf8, const TLabStats::TScanOptions& options,
              std::vector<TPartResult>& results, TFolding& folding)
{
    int threads = options.Threads > 0 ? options.Threads : int(std::thread::hardware_concurrency());
    threads = std::clamp(threads, 1, TLabStats::MaxThreads);
    const qint64 chunk = std::max<qint64>(options.ChunkBytes, 1);
    const int parts = int(std::clamp<qint64>(size / chunk, 1, threads));
    const qint64 blockBytes = std::max<qint64>(options.BlockBytes, 1);
    const std::vector<qint64> starts = PartStarts(fd, size, parts);
    results.assign(starts.size(), TPartResult());
    auto run = [&](size_t i) {
        const qint64 end = i + 1 < starts.size() ? starts[i + 1] : size;
        ScanPart(fd, starts[i], end, toFahrenheit, utf8, blockBytes, results[i]);
    };
    std::vector<std::thread> workers;
    try {
        for (size_t i = 1; i < starts.size(); ++i)
            workers.emplace_back(run, i);
    } catch (const std::system_error&) {
        for (size_t i = workers.size() + 1; i < starts.size(); ++i)
            run(i); // no more threads: this one does the rest
    }
    bool ok = true;
    auto fold = [&](const TPartResult& r) {
        ok = ok && !r.Nul && !r.ReadFailed;
        if (ok)
            folding.Fold(r); // while the threads still at work go on
    };
    run(0);
    fold(results[0]);
    for (size_t i = 0; i < workers.size(); ++i) {
        workers[i].join();
        fold(results[i + 1]);
    }
    for (size_t i = workers.size() + 1; i < results.size(); ++i)
        fold(results[i]); // those this thread did itself
    return ok;
}

// The figures of the file by the scan; false when TLabFile::Open must read it instead.
bool ScanFigures(const QString& fileName, TTempUnit tempUnit, const TLabStats::TScanOptions& options,
                 TLabStats::TFileResult& out, TFolding& folding)
{
    const QFileInfo info(fileName);
    if (!info.isFile())
        return false;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    const int fd = file.handle();
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 2)
        return false;
    const qint64 size = qint64(st.st_size);
    char head[2];
    if (!ReadAt(fd, head, 2, 0))
        return false;
    if ((head[0] == '\xFF' && head[1] == '\xFE') || (head[0] == '\xFE' && head[1] == '\xFF'))
        return false; // perhaps UTF-16
    const bool toFahrenheit = tempUnit == TTempUnit::Fahrenheit;
    const TFolding start = folding;
    std::vector<TPartResult> parts;
    if (!ScanFile(fd, size, toFahrenheit, false, options, parts, folding))
        return false;
    // The bytes of "℉" in UTF-8 are Fahrenheit only when the whole file is UTF-8: read again,
    // checking that.
    if (std::any_of(parts.begin(), parts.end(), [](const TPartResult& r) { return r.Utf8Fahrenheit; })) {
        std::vector<TPartResult> utf8Parts;
        TFolding utf8Folding = start;
        if (!ScanFile(fd, size, toFahrenheit, true, options, utf8Parts, utf8Folding))
            return false;
        if (std::all_of(utf8Parts.begin(), utf8Parts.end(), [](const TPartResult& r) { return r.ValidUtf8; })) {
            parts.swap(utf8Parts);
            folding = utf8Folding;
        }
    }
    // A file shortened meanwhile may have given a mix of old and new contents.
    if (::fstat(fd, &st) != 0 || qint64(st.st_size) < size)
        return false;
    qint64 records = 0;
    for (const TPartResult& r : parts) {
        out.Lines += r.Lines;
        out.CutLines += r.CutLines;
        records += qint64(r.Values.size());
    }
    return records > 0; // no reading: the data view's reader tells why
}

#endif // Q_OS_UNIX

} // namespace

TLabStats::TFileResult TLabStats::AddFile(const QString& fileName, TTempUnit tempUnit, TFigures& total)
{
    return AddFile(fileName, tempUnit, total, TScanOptions());
}

TLabStats::TFileResult TLabStats::AddFile(const QString& fileName, TTempUnit tempUnit, TFigures& total,
                                          const TScanOptions& options)
{
    TFileResult r;
#ifdef Q_OS_UNIX
    {
        TFolding folding;
        folding.Total = total;
        folding.First = total.Records == 0;
        if (ScanFigures(fileName, tempUnit, options, r, folding)) {
            r.Scanned = true;
            r.Figures = folding.File;
            total = folding.First ? folding.File : folding.Total;
            return r;
        }
        r = TFileResult();
    }
#else
    Q_UNUSED(options);
#endif
    TMeasureTable table;
    const TLabFile::TOpenResult opened = TLabFile::Open(fileName, table, tempUnit);
    r.Error = opened.Error;
    r.ErrorText = opened.ErrorText;
    r.Lines = opened.Lines;
    r.CutLines = opened.CutLines;
    r.HasNul = opened.HasNul;
    if (!r.Ok())
        return r;
    for (const double v : table.Values()) {
        r.Figures.Add(v);
        total.Add(v);
    }
    return r;
}
