#include "data/core/LabStats.h"

#include "common/LegacyCodec.h"
#include "data/core/MeasureTable.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#ifdef Q_OS_UNIX
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#endif

// --- figures --------------------------------------------------------------------------------------

void TLabStats::TFigures::Add(double value)
{
    value = TMeasureTable::KeepValue(value);
    if (Records++ == 0) {
        Min = Max = Total = value;
        return;
    }
    if (value < Min)
        Min = value;
    if (value > Max)
        Max = value;
    Total += value;
}

double TLabStats::TFigures::Avg() const
{
    return TMeasureTable::AverageOf(Total, Records);
}

namespace {

bool Blank(char c)
{
    return static_cast<unsigned char>(c) <= 0x20;
}

// A field without the blanks (codes up to 32) around it.
void TrimField(const char*& b, const char*& e)
{
    while (b < e && Blank(*b))
        ++b;
    while (e > b && Blank(e[-1]))
        --e;
}

// n / 10 for n below kTenthsCount, worked out by the compiler (correctly rounded, as at run
// time): a division costs more than the rest of a line's work.
constexpr std::uint64_t kTenthsCount = 16384;
constexpr std::array<double, kTenthsCount> kTenths = [] {
    std::array<double, kTenthsCount> t{};
    for (std::uint64_t i = 0; i < kTenthsCount; ++i)
        t[i] = double(i) / 10.0;
    return t;
}();
constexpr int kNegativeTenths = 0x4000; // added to a tenths code below: the value is negative
static_assert(kTenthsCount <= kNegativeTenths);

// A decimal number in standard form, [+|-] digits [. digits] [e [+|-] digits] with at least one
// digit before the exponent; anything else, or a value beyond a double, is 0. Every path
// rounds correctly, so the value is the one TLabFile reads. tenths receives the value's code
// when it is kTenths[k] or its negative (k, plus kNegativeTenths when negative), else -1.
double ParseValue(const char* b, const char* e, int& tenths)
{
    // The common reading first: [-]digits.digit, at most four digits before the point and
    // below 1638.4 in magnitude.
    if (e - b >= 3 && e - b <= 6 && e[-2] == '.' && unsigned(e[-1] - '0') <= 9) {
        const bool negative = *b == '-';
        const char* q = b + (negative ? 1 : 0);
        if (q < e - 2) {
            unsigned whole = 0;
            for (; q < e - 2 && unsigned(*q - '0') <= 9; ++q)
                whole = whole * 10 + unsigned(*q - '0');
            whole = whole * 10 + unsigned(e[-1] - '0');
            if (q == e - 2 && whole < kTenthsCount) {
                tenths = int(whole) + (negative ? kNegativeTenths : 0);
                return negative ? -kTenths[whole] : kTenths[whole];
            }
        }
    }
    tenths = -1;
    const char* p = b;
    if (p == e)
        return 0.0;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    const char* start = p;
    std::uint64_t whole = 0; // wraps harmlessly past 19 digits, where it is not used
    int digits = 0;
    int decimals = 0;
    while (p < e && unsigned(*p - '0') <= 9) {
        whole = whole * 10 + unsigned(*p - '0');
        ++p;
        ++digits;
    }
    if (p < e && *p == '.') {
        ++p;
        while (p < e && unsigned(*p - '0') <= 9) {
            whole = whole * 10 + unsigned(*p - '0');
            ++p;
            ++digits;
            ++decimals;
        }
    }
    if (digits == 0)
        return 0.0;
    if (p == e && decimals == 1 && whole < kTenthsCount) {
        const double v = kTenths[whole]; // the common reading: one decimal
        tenths = int(whole) + (negative ? kNegativeTenths : 0);
        return negative ? -v : v;
    }
    if (p == e && digits <= 15) {
        // Whole number and power of ten are exact in a double: one correctly rounded division.
        static constexpr double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
        const double v = double(whole) / kPow10[decimals];
        return negative ? -v : v;
    }
    if (p < e && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p < e && (*p == '+' || *p == '-'))
            ++p;
        const char* expStart = p;
        while (p < e && unsigned(*p - '0') <= 9)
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

// The values of a part, in file order, two bytes each: every fresh page of memory costs a
// fault, which takes longer than the work on the lines it holds. A value of one decimal below
// 1638.4 in magnitude is its code (see Code()), any other value follows in Others.
struct TValues
{
    static constexpr quint16 Other = 0xFFFF; // the next value of Others

    std::vector<quint16> Codes; // tenths codes (see ParseValue) or Other
    std::vector<double> Others;

    // value, whose tenths code is tenths, or -1 when not known.
    void Append(double value, int tenths)
    {
        if (tenths < 0) {
            const double a = std::fabs(value);
            const double t = a * 10.0;
            if (t < double(kTenthsCount) - 0.5) {
                const int k = int(std::lround(t));
                if (kTenths[size_t(k)] == a)
                    tenths = k + (std::signbit(value) ? kNegativeTenths : 0);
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

// Where the commas and the line ends (CR, LF) are among 64 bytes: bit i for byte i.
struct TMarks
{
    quint64 Commas;
    quint64 Ends;
};

TMarks MarksOf64(const char* p)
{
#ifdef __SSE2__
    const __m128i comma = _mm_set1_epi8(',');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    TMarks m{0, 0};
    for (int i = 0; i < 4; ++i) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        const __m128i end = _mm_or_si128(_mm_cmpeq_epi8(x, cr), _mm_cmpeq_epi8(x, lf));
        m.Commas |= quint64(quint32(_mm_movemask_epi8(_mm_cmpeq_epi8(x, comma)))) << (16 * i);
        m.Ends |= quint64(quint32(_mm_movemask_epi8(end))) << (16 * i);
    }
    return m;
#else
    // Eight bytes at a time: the high bit of each byte that equals the one looked for, then
    // gathered into one bit per byte.
    constexpr quint64 low7 = 0x7F7F7F7F7F7F7F7FULL;
    auto equal = [](quint64 x, quint64 pattern) {
        const quint64 y = x ^ pattern;
        return ~(((y & low7) + low7) | y | low7);
    };
    auto gather = [](quint64 high) { return ((high >> 7) * 0x0102040810204080ULL) >> 56; };
    TMarks m{0, 0};
    for (int i = 0; i < 8; ++i) {
        const quint64 x = qFromLittleEndian<quint64>(p + 8 * i);
        m.Commas |= gather(equal(x, 0x2C2C2C2C2C2C2C2CULL)) << (8 * i);
        m.Ends |= gather(equal(x, 0x0D0D0D0D0D0D0D0DULL) | equal(x, 0x0A0A0A0A0A0A0A0AULL)) << (8 * i);
    }
    return m;
#endif
}

// Bytes the scanner may read past the end of the text it is given.
constexpr qsizetype kReadAhead = 64;

// Takes the lines of a part of the file apart. A line of up to 63 bytes is found with the
// commas in it in one look at 64 bytes; longer lines byte by byte. Only the value and the
// unit field are looked at.
class TLineScanner
{
public:
    TLineScanner(bool toFahrenheit, bool utf8, TPartResult& result)
        : FToFahrenheit(toFahrenheit),
          FUtf8(utf8),
          FResult(result)
    {
    }

    // The lines of [b, e), which starts a line; e ends one (right after a LF), or, with last,
    // is the end of the part, whose text after the last line end is one more line. The
    // kReadAhead bytes after e must be readable.
    void Scan(const char* b, const char* e, bool last)
    {
        const char* s = b;
        while (s < e) {
            const qsizetype avail = e - s;
            TMarks m = MarksOf64(s);
            if (avail < 64) {
                const quint64 valid = (quint64(1) << avail) - 1;
                m.Commas &= valid;
                m.Ends &= valid;
            }
            if (m.Ends == 0) {
                if (avail >= 64) {
                    s = LongLine(s, e);
                    continue;
                }
                if (last)
                    Line(s, e, m.Commas, true); // the text after the last line end
                return;
            }
            const int k = qCountTrailingZeroBits(m.Ends);
            Line(s, s + k, m.Commas & ((quint64(1) << k) - 1), false);
            s = NextLine(s + k, e);
        }
    }

private:
    // The start of the line after the line end at q (a CR LF is one line end).
    static const char* NextLine(const char* q, const char* e)
    {
        return (*q == '\r' && q + 1 < e && q[1] == '\n') ? q + 2 : q + 1;
    }

    // A line from s that does not end within 64 bytes: taken byte by byte. Returns the start
    // of the next line.
    const char* LongLine(const char* s, const char* e)
    {
        const char* comma[5] = {};
        int n = 0;
        const char* q = s;
        for (; q < e && *q != '\r' && *q != '\n'; ++q)
            if (*q == ',' && n < 5)
                comma[n++] = q;
        // Only the part that ends the file can end without a line end.
        Record(s, n, comma, q, q == e);
        return q < e ? NextLine(q, e) : e;
    }

    // The line [s, end) whose commas are the bits of commas (bit i: s[i]); open: no line end
    // follows it (the text after the file's last line end).
    void Line(const char* s, const char* end, quint64 commas, bool open)
    {
        // Without branches: the places past the line's commas (s + 64, never before end) count
        // for none and are never looked at.
        const char* comma[5];
        int n = 0;
        for (const char*& c : comma) {
            c = s + qCountTrailingZeroBits(commas);
            n += c < end ? 1 : 0;
            commas &= commas - 1;
        }
        Record(s, n, comma, end, open);
    }

    // The line [s, end) with n commas (the first five at comma): a record when it has one,
    // unless it is the file's last line without its line end and has fewer than the five
    // fields of a reading (cut off while it was written: counted, left out).
    void Record(const char* s, int n, const char* const comma[5], const char* end, bool open)
    {
        ++FResult.Lines;
        if (open && n < 4) {
            const char* b = s;
            const char* e = end;
            TrimField(b, e);
            if (b != e)
                ++FResult.CutLines;
            return;
        }
        if (n == 0)
            return;
        double v = 0.0;
        int tenths = 0; // the code of 0
        if (n >= 2) {
            const char* vb = comma[1] + 1;
            const char* ve = n >= 3 ? comma[2] : end;
            TrimField(vb, ve);
            v = ParseValue(vb, ve, tenths);
        }
        bool fahrenheitFile = false;
        if (n >= 4) {
            const char* ub = comma[3] + 1;
            const char* ue = n >= 5 ? comma[4] : end;
            TrimField(ub, ue);
            fahrenheitFile = IsFahrenheit(ub, ue - ub);
        }
        double value = v; // in its unit, within the limit when it has a tenths code
        if (fahrenheitFile != FToFahrenheit) {
            value = fahrenheitFile ? TMeasureTable::ConvertTempF2C(v) : TMeasureTable::ConvertTempC2F(v);
            tenths = -1;
        }
        value = TMeasureTable::KeepValue(value);
        FResult.Min = value < FResult.Min ? value : FResult.Min;
        FResult.Max = value > FResult.Max ? value : FResult.Max;
        FResult.Values.Append(value, tenths);
    }

    bool IsFahrenheit(const char* u, qsizetype n)
    {
        if (n == 1)
            return u[0] == 'F' || u[0] == 'f';
        if (n == 2) // in a UTF-8 file these bytes cannot follow a comma or a blank
            return !FUtf8 && u[0] == '\xA8' && u[1] == '\x48';
        if (n == 3 && std::memcmp(u, "\xE2\x84\x89", 3) == 0) {
            FResult.Utf8Fahrenheit = true;
            return FUtf8;
        }
        return false;
    }

    const bool FToFahrenheit;
    const bool FUtf8;
    TPartResult& FResult;
};

#ifdef Q_OS_UNIX

// The last LF in [b, e), or null. Lines are short: it is near the end.
const char* LastLf(const char* b, const char* e)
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
        TLineScanner scanner(toFahrenheit, utf8, result);
        std::vector<char> buffer;
        qsizetype carried = 0;
        qint64 offset = begin;
        while (offset < end) {
            const qint64 want = std::min(blockBytes, end - offset);
            if (buffer.size() < size_t(carried + want + kReadAhead))
                buffer.resize(size_t(carried + want + kReadAhead));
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
                const char* lf = LastLf(b + carried, e); // the carried bytes hold none
                if (!lf) {                               // no line ends yet: read on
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
            scanner.Scan(b, cut, last);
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
    const size_t n = part.Values.size();
    if (n == 0)
        return;
    const quint16* codes = part.Values.Codes.data();
    const double* other = part.Values.Others.data();
    auto value = [&](size_t i) {
        const unsigned c = codes[i];
        if (c == TValues::Other)
            return *other++;
        const double v = kTenths[c & (kNegativeTenths - 1)];
        return c & kNegativeTenths ? -v : v;
    };
    size_t i = 0;
    if (f.Records == 0) {
        f.Min = part.Min;
        f.Max = part.Max;
        f.Total = value(i++);
    } else {
        if (part.Min < f.Min)
            f.Min = part.Min;
        if (part.Max > f.Max)
            f.Max = part.Max;
    }
    double sum = f.Total;
    for (; i < n; ++i)
        sum += value(i);
    f.Total = sum;
    f.Records += qint64(n);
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
