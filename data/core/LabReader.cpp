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
#include <QHash>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <functional>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#ifdef Q_OS_UNIX
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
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
    // Asks the system now, before the open takes memory of its own, when it may matter.
    void AskEarly(qint64 bytes)
    {
        if (!FKnown && !(FOptions.MemoryLimit < 0 && bytes <= kAlwaysFits)) {
            FRoom = FOptions.MemoryRoom();
            FKnown = true;
        }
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

// The last decoded text cell of one column, reused while the next lines repeat its bytes.
template <int W>
struct TLastCell
{
    QByteArray Raw; // null when the last cell of the column needed no decoding
    TMeasureTable::TCell<W> Cell{};
};

#ifdef Q_OS_UNIX
// Memory of its own pages for the columns of a part, given back to the system as soon as it is
// freed: the columns are moved into the table one part after the other, and what they held
// must not stay with the process while the table grows.
template <class T>
struct TPageAllocator
{
    using value_type = T;
    static constexpr size_t kOwnPages = 64 * 1024;

    TPageAllocator() = default;
    template <class U>
    TPageAllocator(const TPageAllocator<U>&) // NOLINT(google-explicit-constructor)
    {
    }
    T* allocate(size_t n)
    {
        const size_t bytes = n * sizeof(T);
        if (bytes < kOwnPages)
            return static_cast<T*>(::operator new(bytes));
        void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t n)
    {
        const size_t bytes = n * sizeof(T);
        if (bytes < kOwnPages)
            ::operator delete(p);
        else
            ::munmap(p, bytes);
    }
    template <class U>
    bool operator==(const TPageAllocator<U>&) const
    {
        return true;
    }
};
template <class T>
using TColumn = std::vector<T, TPageAllocator<T>>;
#else
template <class T>
using TColumn = std::vector<T>;
#endif

// A cell that refers to text `index` of its part (see TPart::Texts): the form of a cell that
// refers to a text the table keeps, with the part's own numbering.
template <int W>
TMeasureTable::TCell<W> PartTextCell(quint32 index)
{
    TMeasureTable::TCell<W> cell{};
    cell.b[0] = char(0x80 | ((index >> 24) & 0x7F));
    cell.b[1] = char((index >> 16) & 0xFF);
    cell.b[2] = char((index >> 8) & 0xFF);
    cell.b[3] = char(index & 0xFF);
    return cell;
}

// What the lines of one part of the text gave, in order: the readings as columns and the texts
// that are not plain ASCII (numbered in the order they first appear, as the table would keep
// them), the lines seen, and whatever the whole open must know. Each on cache lines of its own:
// threads that write to one line slow each other down to less than one thread alone.
struct alignas(64) TPart
{
    TColumn<double> Values;
    TRunColumn<TMeasureTable::TEmsCell> Ems;
    TColumn<TMeasureTable::TTimeCell> Times;
    TRunColumn<TMeasureTable::TDateCell> Dates;
    QStringList Texts;
    QHash<QString, quint32> TextIndex;
    std::vector<qint64> TextLine;   // the line (of the part, from 0) where each text first appears
    std::vector<qsizetype> TextRow; // the record (of the part) where each text first appears
    qint64 Lines = 0;
    int CutLines = 0;
    bool HasNul = false;        // a line holds NUL among its text
    bool ValidUtf8 = true;      // every block scanned is UTF-8
    bool Utf8Dependent = false; // a reading was read as UTF-8 and would read otherwise in GBK
    bool Done = false;          // every line of the part was taken
    bool ReadFailed = false;    // the file could not be read (ReadErrno, 0: it ended early)
    int ReadErrno = 0;
    bool NoMemory = false;
};

// Where the text comes from: a buffer, or a file read a block at a time.
struct TSource
{
    const char* Memory = nullptr; // the bytes of [0, End) when in memory
    int Fd = -1;                  // otherwise the file
    qint64 Begin = 0;             // the text: [Begin, End)
    qint64 End = 0;
};

#ifdef Q_OS_UNIX
// Reads size bytes at offset; false when the file ends before (errno 0) or cannot be read.
bool ReadAt(int fd, char* to, qint64 size, qint64 offset, int& error)
{
    while (size > 0) {
        const ssize_t n = ::pread(fd, to, size_t(size), off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = n < 0 ? errno : 0;
            return false;
        }
        to += n;
        size -= n;
        offset += n;
    }
    return true;
}
#endif

// Where the parts of the text start: after the first LF at or after each place the text is cut,
// so that lines and CR LF pairs stay whole. A file's part without a LF in its first 64 KiB joins
// the one before.
std::vector<qint64> PartStarts(const TSource& src, qint64 parts)
{
    std::vector<qint64> starts{src.Begin};
    const qint64 size = src.End - src.Begin;
    std::vector<char> window;
    for (qint64 i = 1; i < parts; ++i) {
        const qint64 from = std::max(src.Begin + qint64(double(size) * double(i) / double(parts)) - 1, starts.back());
        qint64 at = -1;
        if (src.Memory) {
            const void* lf = std::memchr(src.Memory + from, '\n', size_t(src.End - from));
            if (!lf)
                break;
            at = static_cast<const char*>(lf) - src.Memory + 1;
        } else {
#ifdef Q_OS_UNIX
            const qint64 n = std::min<qint64>(64 * 1024, src.End - from);
            window.resize(size_t(std::max<qint64>(n, 0)));
            int error = 0;
            if (n <= 0 || !ReadAt(src.Fd, window.data(), n, from, error))
                break;
            const void* lf = std::memchr(window.data(), '\n', size_t(n));
            if (!lf)
                continue;
            at = from + (static_cast<const char*>(lf) - window.data()) + 1;
#endif
        }
        if (at >= src.End)
            break;
        if (at > starts.back())
            starts.push_back(at);
    }
    return starts;
}

const char* LastLf(const char* b, const char* e)
{
    while (e > b)
        if (*--e == '\n')
            return e;
    return nullptr;
}

// What every part of one open shares.
struct TParseContext
{
    TSource Source;
    bool Detect = false;              // the encoding follows from the bytes: UTF-8 while valid
    TTextMode Mode = TTextMode::Utf8; // without Detect
    TTempUnit TempUnit = TTempUnit::Celsius;
    bool LocalEms = false;
    bool StopAtNul = false; // a NUL among a line's text ends the open
    qint64 BlockBytes = 0;
    std::atomic<bool> Stop{false};
    std::atomic<bool> Invalid{false}; // a block is no UTF-8: the text reads as GBK
    std::atomic<qint64> Lines{0};     // lines and bytes taken so far, for progress
    std::atomic<qint64> Bytes{0};
};

// The cell of field s for a part. Plain ASCII goes in as it is; other text is decoded (and, for
// the emissivity, put in the user's notation) once for a run of lines that repeat it. Blanks
// (code 32 or below) that decoding leaves at the start, or the cut to the width at the end, are
// dropped: the file's fields are trimmed, so a file could not carry them. A text that is not
// plain ASCII is numbered in the part; the table keeps it when the part is appended.
template <int W>
void MakePartCell(TPart& part, TSpan s, bool plain, TTextMode mode, bool localNotation, qint64 line, TLastCell<W>& last,
                  TMeasureTable::TCell<W>& cell)
{
    if (!localNotation && plain) {
        qsizetype n = std::min<qsizetype>(s.size(), W);
        while (n > 0 && static_cast<unsigned char>(s.b[n - 1]) <= 0x20)
            --n;
        cell = TMeasureTable::AsciiCell<W>(s.b, n);
        last.Raw = QByteArray();
        return;
    }
    const QByteArrayView raw(s.b, s.size());
    if (!last.Raw.isNull() && raw == last.Raw) {
        cell = last.Cell;
        return;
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
    if (!TMeasureTable::PlainCell(text, cell)) {
        auto it = part.TextIndex.constFind(text);
        quint32 index = 0;
        if (it != part.TextIndex.constEnd()) {
            index = it.value();
        } else {
            index = quint32(part.Texts.size());
            part.Texts.append(text);
            part.TextIndex.insert(text, index);
            part.TextLine.push_back(line);
            part.TextRow.push_back(qsizetype(part.Values.size()));
        }
        cell = PartTextCell<W>(index);
    }
    last.Raw = raw.toByteArray();
    last.Cell = cell;
}

// Takes the lines of [begin, end) of the text apart into part, a block at a time; lastPart: end
// is the end of the text. onBlock (may be empty) is called after each block and may stop all
// parts by returning false.
void ParsePart(TParseContext& ctx, qint64 begin, qint64 end, bool lastPart, TPart& part,
               const std::function<bool()>& onBlock)
{
    try {
        const size_t guess = size_t((end - begin) / 24 + 16);
        part.Values.reserve(guess);
        part.Times.reserve(guess);
        TTextMode mode = ctx.Detect ? TTextMode::Utf8 : ctx.Mode;
        TLastCell<TMeasureTable::EmsWidth> lastEms;
        TLastCell<TMeasureTable::TimeWidth> lastTime;
        TLastCell<TMeasureTable::DateWidth> lastDate;
        bool blockNul = false;
        auto onLine = [&](const TLine& line) {
            const qint64 lineNo = part.Lines++;
            if (blockNul && !part.HasNul) {
                const TSpan text = line.Text();
                if (std::memchr(text.b, 0, size_t(text.size()))) {
                    part.HasNul = true;
                    if (ctx.StopAtNul) {
                        ctx.Stop = true;
                        return false;
                    }
                }
            }
            const int fields = line.FieldCount();
            if (line.Open && fields < ReadingFields) {
                // The last line has no line end and not all the fields of a reading: a write
                // that stopped half way (power loss, full disk). "...,200" of "...,200.5" is
                // no reading.
                const TSpan text = line.Text();
                if (text.b != text.e)
                    ++part.CutLines;
                return true;
            }
            if (fields == 0)
                return true;
            const double v = ParseNumber(line.Field(2));
            const TUnitBytes unitBytes = UnitBytes(line.Field(4));
            const TTempUnit fileUnit = UnitOf(unitBytes, mode);
            double value;
            if (fileUnit == TTempUnit::Fahrenheit)
                value = ctx.TempUnit == TTempUnit::Fahrenheit ? v : TMeasureTable::ConvertTempF2C(v);
            else
                value = ctx.TempUnit == TTempUnit::Fahrenheit ? TMeasureTable::ConvertTempC2F(v) : v;
            value = TMeasureTable::KeepValue(value);

            const TSpan rawEms = line.RawField(3);
            const TSpan rawTime = line.RawField(1);
            const TSpan rawDate = line.RawField(0);
            const bool plainEms = Plain(rawEms);
            const bool plainTime = Plain(rawTime);
            const bool plainDate = Plain(rawDate);
            if (mode == TTextMode::Utf8 && (!plainEms || !plainTime || !plainDate || unitBytes == TUnitBytes::Utf8F))
                part.Utf8Dependent = true;
            TMeasureTable::TEmsCell ems;
            TMeasureTable::TTimeCell time;
            TMeasureTable::TDateCell date;
            MakePartCell(part, Trim(rawEms), plainEms, mode, ctx.LocalEms, lineNo, lastEms, ems);
            MakePartCell(part, Trim(rawTime), plainTime, mode, false, lineNo, lastTime, time);
            MakePartCell(part, Trim(rawDate), plainDate, mode, false, lineNo, lastDate, date);
            part.Values.push_back(value);
            part.Ems.push_back(ems);
            part.Times.push_back(time);
            part.Dates.push_back(date);
            return true;
        };

        const qint64 blockBytes = ctx.BlockBytes;
        std::vector<char> buffer;
        qint64 offset = begin;  // the first byte not read yet
        qint64 scanned = begin; // the first byte not taken apart yet
        while (scanned < end) {
            if (ctx.Stop)
                return;
            const qint64 want = std::min(blockBytes, end - offset);
            const char* b;
            const char* fresh;
            if (ctx.Source.Memory) {
                b = ctx.Source.Memory + scanned;
                fresh = ctx.Source.Memory + offset;
            } else {
#ifdef Q_OS_UNIX
                const qint64 carried = offset - scanned;
                if (buffer.size() < size_t(carried + want))
                    buffer.resize(size_t(carried + want));
                if (!ReadAt(ctx.Source.Fd, buffer.data() + carried, want, offset, part.ReadErrno)) {
                    part.ReadFailed = true;
                    ctx.Stop = true;
                    return;
                }
                b = buffer.data();
                fresh = b + carried;
#else
                return;
#endif
            }
            const char* e = fresh + want;
            offset += want;
            const bool atEnd = offset >= end;
            const char* cut = e;
            if (!atEnd) {
                const char* lf = LastLf(fresh, e); // the bytes before fresh hold none
                if (!lf)
                    continue; // no line ends yet: read on
                cut = lf + 1;
            }
            // Blocks start and end after a line end, so no character spans two: the text is
            // UTF-8 when every block is. Once one is not, the rest reads as GBK.
            if (ctx.Detect && mode == TTextMode::Utf8
                && (ctx.Invalid || !LegacyCodec::IsValidUtf8(QByteArrayView(b, cut - b)))) {
                part.ValidUtf8 = false;
                ctx.Invalid = true;
                mode = TTextMode::Legacy;
            }
            blockNul = !part.HasNul && std::memchr(b, 0, size_t(cut - b)) != nullptr;
            const qint64 linesBefore = part.Lines;
            ScanLines(b, cut, atEnd && lastPart, onLine);
            if (ctx.Stop)
                return;
            ctx.Lines += part.Lines - linesBefore;
            ctx.Bytes += cut - b;
            scanned += cut - b;
            if (!ctx.Source.Memory && cut < e)
                std::memmove(buffer.data(), cut, size_t(e - cut));
            if (onBlock && !onBlock()) {
                ctx.Stop = true;
                return;
            }
        }
        part.Done = true;
    } catch (const std::bad_alloc&) {
        part.NoMemory = true;
        ctx.Stop = true;
    }
}

// The parts of the text taken apart on up to `threads` threads, this one among them (which
// alone calls onBlock).
std::vector<TPart> ParseText(TParseContext& ctx, const TLabFile::TReadOptions& options,
                             const std::function<bool()>& onBlock)
{
    const qint64 size = ctx.Source.End - ctx.Source.Begin;
    int threads = options.Threads > 0 ? options.Threads : QThread::idealThreadCount();
    threads = std::clamp(threads, 1, 256);
    qint64 parts = 1;
    if (options.PartBytes > 0)
        parts = std::max<qint64>(size / options.PartBytes, 1);
    else
        parts = std::clamp<qint64>(size / (1024 * 1024), 1, threads);
    ctx.BlockBytes = options.BlockBytes > 0 ? options.BlockBytes : 512 * 1024;
    const std::vector<qint64> starts = PartStarts(ctx.Source, parts);
    std::vector<TPart> result(starts.size());
    std::atomic<size_t> next{0};
    auto work = [&](const std::function<bool()>& hook) {
        for (size_t i = next++; i < starts.size() && !ctx.Stop; i = next++) {
            const bool lastPart = i + 1 == starts.size();
            ParsePart(ctx, starts[i], lastPart ? ctx.Source.End : starts[i + 1], lastPart, result[i], hook);
        }
    };
    std::vector<std::thread> workers;
    const size_t extra = std::min(size_t(threads), starts.size()) - 1;
    try {
        for (size_t i = 0; i < extra; ++i)
            workers.emplace_back(work, std::function<bool()>());
    } catch (const std::system_error&) {
        // No more threads: those there are, and this one, do the rest.
    }
    work(onBlock);
    for (std::thread& t : workers)
        t.join();
    return result;
}

// Moves the readings of part into table (group g, unit tempUnit) with the texts it refers to,
// and folds them into file. False when the table cannot keep a text: the records before the
// one that needs it are in, and failedLine is that record's line (of the part, from 0).
bool AppendPart(TPart& part, TMeasureTable& table, int g, TTempUnit tempUnit, TStatsFold& file, qint64& failedLine)
{
    qsizetype rows = qsizetype(part.Values.size());
    bool complete = true;
    if (!part.Texts.isEmpty()) {
        // The part's texts become the table's, in the order they first appear.
        std::vector<TMeasureTable::TDateCell> global(size_t(part.Texts.size()));
        for (qsizetype i = 0; i < part.Texts.size(); ++i) {
            if (!table.MakeCell(part.Texts[i], global[size_t(i)])) {
                rows = part.TextRow[size_t(i)];
                failedLine = part.TextLine[size_t(i)];
                complete = false;
                break;
            }
        }
        // Cells past the record that failed may be left as they are: they do not go in.
        auto remap = [&](auto& cell) {
            const qint64 index = TMeasureTable::PoolIndex(cell);
            if (index >= 0)
                std::memcpy(cell.b, global[size_t(index)].b, 4);
        };
        for (size_t run = 0; run < part.Ems.runs(); ++run)
            remap(part.Ems.runValue(run));
        for (qsizetype r = 0; r < rows; ++r)
            remap(part.Times[size_t(r)]);
        for (size_t run = 0; run < part.Dates.runs(); ++run)
            remap(part.Dates.runValue(run));
    }
    for (qsizetype r = 0; r < rows; ++r)
        file.Add(part.Values[size_t(r)]);
    table.AppendColumns(rows, part.Values.data(), part.Ems, part.Times.data(), part.Dates, g, tempUnit);
    part = TPart(); // its memory goes back before the next part comes in
    return complete;
}

// Opens the text of src into table: the common part of Open and OpenBytes once the bytes are
// known to be UTF-8 or GBK (detect: whichever they are, with bom: a UTF-8 mark before them).
TLabFile::TOpenResult OpenText(const TSource& src, bool detect, bool bom, TTextMode mode, TLabFile::TEncoding encoding,
                               TMeasureTable& table, TTempUnit tempUnit, int group, const TLabFile::TProgress& progress,
                               TLabFile::TBinary binary, const TLabFile::TReadOptions& options, TMemoryBudget& budget)
{
    using TError = TLabFile::TError;
    TLabFile::TOpenResult r;
    TLabProgressGate gate(progress);
    const bool localEms = NumberFormatDiffers();

    TParseContext ctx;
    ctx.Source = src;
    ctx.Detect = detect;
    ctx.Mode = mode;
    ctx.TempUnit = tempUnit;
    ctx.LocalEms = localEms;
    ctx.StopAtNul = binary == TLabFile::TBinary::Refuse;
    bool cancelled = false;
    const qint64 textBytes = src.End - src.Begin;
    // The parts take memory while the lines are read; the table's room is what there was before.
    budget.AskEarly(textBytes * TMeasureTable::RecordBytes);
    std::vector<TPart> parts = ParseText(ctx, options, [&] {
        const qint64 bytes = ctx.Bytes;
        const qint64 lines = ctx.Lines;
        const qint64 total = bytes > 0 ? qint64(double(lines) * double(textBytes) / double(bytes)) : lines;
        if (!gate.Report(lines, std::max(total, lines))) {
            cancelled = true;
            return false;
        }
        return true;
    });

    for (const TPart& part : parts)
        if (part.ReadFailed) {
            r.Error = TError::ReadError;
            r.ErrorText = part.ReadErrno != 0 ? QString::fromLocal8Bit(std::strerror(part.ReadErrno)) : QString();
            return r;
        }
    bool invalid = false;
    bool dependent = false;
    for (const TPart& part : parts) {
        invalid = invalid || !part.ValidUtf8;
        dependent = dependent || part.Utf8Dependent;
    }
    invalid = invalid || ctx.Invalid;
    if (detect && invalid && (bom || dependent)) {
        // Read as UTF-8 where the file is GBK: once more, knowing it.
        parts.clear();
        if (cancelled) {
            r.Error = TError::Cancelled;
            r.ErrorText = QStringLiteral("Opening was cancelled.");
            return r;
        }
        TSource whole = src;
        whole.Begin = bom ? src.Begin - 3 : src.Begin;
        return OpenText(whole, false, false, TTextMode::Legacy, TLabFile::TEncoding::Legacy, table, tempUnit, group,
                        progress, binary, options, budget);
    }
    r.Encoding = detect ? (invalid ? TLabFile::TEncoding::Legacy
                                   : (bom ? TLabFile::TEncoding::Utf8Bom : TLabFile::TEncoding::Utf8))
                        : encoding;
    for (const TPart& part : parts)
        r.HasNul = r.HasNul || part.HasNul;
    if (r.HasNul && binary == TLabFile::TBinary::Refuse) {
        r.Error = TError::NotText;
        r.ErrorText = QStringLiteral("not a .lab file (binary data)");
        return r;
    }
    bool noMemory = false;
    for (const TPart& part : parts)
        noMemory = noMemory || part.NoMemory;
    // A cancel keeps the parts read completely before it.
    if (cancelled) {
        size_t done = 0;
        while (done < parts.size() && parts[done].Done)
            ++done;
        parts.resize(done);
    }
    qint64 lines = 0;
    for (const TPart& part : parts)
        lines += part.Lines;
    r.Lines = int(std::min<qint64>(lines, INT_MAX));
    if (lines == 0 && !cancelled && !noMemory) {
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
    bool fits = needed <= maxRecords && !noMemory;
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

    TStatsFold file;
    bool poolFull = false;
    qint64 linesBefore = 0;
    qint64 failedLine = 0;
    for (TPart& part : parts) {
        r.CutLines += part.CutLines;
        const qint64 partLines = part.Lines;
        if (!AppendPart(part, table, g, tempUnit, file, failedLine)) {
            poolFull = true;
            failedLine += linesBefore;
            break;
        }
        linesBefore += partLines;
    }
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
                          .arg(failedLine);
        return r;
    }
    if (cancelled || !gate.Final(lines)) {
        r.Error = TError::Cancelled;
        r.ErrorText = QStringLiteral("Opening was cancelled.");
    }
    return r;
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
    // The file is read, not mapped: a mapped file that another program shortens kills the
    // process as soon as a vanished page is touched.
    const qint64 size = file.size();
    if (!TMemoryBudget(options).Fits(size)) {
        r.Error = TError::TooLarge;
        r.ErrorText = QStringLiteral("Not enough memory to read \"%1\" (%2 bytes).").arg(fileName).arg(size);
        return r;
    }
    const QString shortened =
        QStringLiteral("Cannot read \"%1\": the file got shorter while it was read.").arg(fileName);
    char mark[3] = {};
    const qint64 markBytes = size > 0 ? file.read(mark, std::min<qint64>(size, 3)) : 0;
    const QByteArrayView start(mark, std::max<qint64>(markBytes, 0));
    const bool utf16 = start.startsWith("\xFF\xFE") || start.startsWith("\xFE\xFF");
#ifdef Q_OS_UNIX
    if (!utf16 && file.handle() >= 0) {
        // Read a block at a time by the threads that take the lines apart.
        const bool bom = start.startsWith("\xEF\xBB\xBF");
        TSource src;
        src.Fd = file.handle();
        src.Begin = bom ? 3 : 0;
        src.End = size;
        TMemoryBudget budget(options);
        r = OpenText(src, true, bom, TTextMode::Utf8, TLabFile::TEncoding::Utf8, table, tempUnit, group, progress,
                     binary, options, budget);
        if (r.Error == TError::ReadError)
            r.ErrorText = r.ErrorText.isEmpty() ? shortened
                                                : QStringLiteral("Cannot read \"%1\": %2").arg(fileName, r.ErrorText);
    } else
#endif
    {
        // UTF-16 is decoded as a whole before it is taken apart.
        QByteArray bytes;
        try {
            bytes = QByteArray(qsizetype(size), Qt::Uninitialized);
        } catch (const std::bad_alloc&) {
            r.Error = TError::TooLarge;
            r.ErrorText = QStringLiteral("Not enough memory to read \"%1\" (%2 bytes).").arg(fileName).arg(size);
            return r;
        }
        qint64 done = 0;
        file.seek(0);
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
    }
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
    TMemoryBudget budget(options);
    TSource src;
    src.Memory = bytes.constData();
    src.End = bytes.size();
    const bool utf16 = bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF");
    const TEncoding encoding = utf16 ? DetectEncoding(bytes) : TEncoding::Utf8;
    if (encoding == TEncoding::Utf16LE || encoding == TEncoding::Utf16BE) {
        // The text is decoded and turned into UTF-8 before it is parsed.
        const qint64 textBytes = bytes.size() * 5 / 2;
        if (!budget.Fits(textBytes)) {
            r.Error = TError::TooLarge;
            r.ErrorText = QStringLiteral("Not enough memory to open a file of %1 bytes.").arg(bytes.size());
            return r;
        }
        budget.Take(textBytes);
        const QByteArray text =
            LegacyCodec::DecodeUtf16(QByteArrayView(bytes).sliced(2), encoding == TEncoding::Utf16LE).toUtf8();
        TSource decoded;
        decoded.Memory = text.constData();
        decoded.End = text.size();
        return OpenText(decoded, false, false, TTextMode::Utf8, encoding, table, tempUnit, group, progress, binary,
                        options, budget);
    }
    // UTF-8 or GBK, told apart while the lines are taken apart.
    const bool bom = bytes.startsWith("\xEF\xBB\xBF");
    src.Begin = bom ? 3 : 0;
    return OpenText(src, true, bom, TTextMode::Utf8, TEncoding::Utf8, table, tempUnit, group, progress, binary, options,
                    budget);
}
