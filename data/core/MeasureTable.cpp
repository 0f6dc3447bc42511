/*
 * Stores measurement records column by column: values as doubles, plus group, unit, emissivity,
 * time and date columns, with one unit code or cell per row. Texts that are not plain ASCII are
 * interned in FPool, and the cell then holds their index. Unit texts other than ℃, ℉ and empty are
 * interned in FUnitPool and named by codes from 3 upward. Appends, NoteGroupOfRow and SetRecord
 * keep the per-group first row, row count and ordered flag up to date for GroupRange and
 * GroupRecordCount. A cursor (FCurrent, FEof) moves over rows that pass the group filter. FStats
 * folds display values in record order.
 */
#include "data/core/MeasureTable.h"

#include "common/LegacyCodec.h"
#include "common/Temperature.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// Matched as single-character unit texts by DisplayValue and UnitCodeOf.
const QChar kCelsius(0x2103);    // ℃
const QChar kFahrenheit(0x2109); // ℉

// NUL is excluded as well as 0x80 and above: CellText stops at the first zero byte, and PutCell
// marks an index by setting the 0x80 bit of the first byte.
bool IsPlainAscii(const QString& s)
{
    for (const QChar c : s)
        if (c.unicode() >= 0x80 || c.unicode() == 0)
            return false;
    return true;
}

// Unit codes 0 to 2 are fixed; the rest name kept unit texts.
constexpr int kFirstUnitPoolCode = 3;
// Unit codes are uint16_t, so 0x10000 - 3 = 65533 pooled texts give codes 3 to 65535.
constexpr int kMaxUnitPoolTexts = 0x10000 - kFirstUnitPoolCode;

} // namespace

// --- units and numbers ------------------------------------------------------------------------

QString TMeasureTable::CelsiusSymbol()
{
    return Temperature::CelsiusSymbol();
}
QString TMeasureTable::FahrenheitSymbol()
{
    return Temperature::FahrenheitSymbol();
}
QString TMeasureTable::UnitSymbol(TTempUnit tempUnit)
{
    return Temperature::Symbol(tempUnit);
}
double TMeasureTable::ConvertTempC2F(double c)
{
    return Temperature::C2F(c);
}
double TMeasureTable::ConvertTempF2C(double f)
{
    return Temperature::F2C(f);
}
double TMeasureTable::ConvertTo(TTempUnit tempUnit, double value)
{
    return Temperature::ConvertTo(tempUnit, value);
}

double TMeasureTable::DisplayValue(const QString& unitText, double value, TTempUnit tempUnit)
{
    // Only the one character ℃ selects code 0; every other text, the empty one included, goes to
    // DisplayValueOfCode as code 1.
    const bool celsius = unitText.size() == 1 && unitText[0] == kCelsius;
    return KeepValue(DisplayValueOfCode(celsius ? 0 : 1, value, tempUnit));
}

QString TMeasureTable::CutToWidth(const QString& text, int widthBytes)
{
    // A width of zero or less gives an empty text.
    if (widthBytes <= 0)
        return QString();
    bool ascii = true;
    for (const QChar c : text)
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    // In pure ASCII one character is one byte, so the cut is by count: "ABCDEF" at width 4 gives
    // "ABCD".
    if (ascii)
        return text.size() <= widthBytes ? text : text.left(widthBytes);
    // No character takes more than two bytes for each of its UTF-16 code units.
    if (text.size() * 2 <= widthBytes)
        return text;
    // Adds each code point's legacy width until the next one would pass the limit; a valid
    // surrogate pair counts as one code point, and a lone surrogate counts alone. At width 5,
    // three characters of width 2 stop at i = 2.
    int used = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        char32_t cp = text[i].unicode();
        qsizetype len = 1;
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(text[i], text[i + 1]);
            len = 2;
        }
        const int w = LegacyCodec::LegacyWidth(cp);
        if (used + w > widthBytes)
            break;
        used += w;
        i += len;
    }
    return text.left(i);
}

// out needs room for 32 bytes, which is the most the fallback copies. The return value is the
// number of bytes written, without a terminator.
int TMeasureTable::WriteStandard(double value, char* out)
{
    // Readings have one decimal: write them without a round trip through a general formatter.
    // A decimal of at most 15 significant digits survives the double exactly, so "%.15g"
    // would give the same text.
    if (std::isfinite(value) && std::fabs(value) < 1e13) {
        // For example, -12.3 gives r = -123, which passes the check and writes "-12.3", and 5.0
        // gives r = 50, written as "5". 0.05 gives r = 0, and 0 / 10 != 0.05, so it takes the
        // fallback. The 1e13 bound keeps r within long long.
        const double r = std::nearbyint(value * 10.0);
        if (r / 10.0 == value) {
            long long n = static_cast<long long>(r);
            char* p = out;
            if (n < 0) {
                *p++ = '-';
                n = -n;
            }
            // Reached only for ±0: writing at out[0] replaces a '-' written for -0.0, so the
            // result is always "0".
            if (n == 0) {
                out[0] = '0';
                return 1;
            }
            // n / 10 is below 1e13, so it needs at most 13 digits after the optional sign, well
            // inside out + 24.
            p = std::to_chars(p, out + 24, n / 10).ptr;
            if (n % 10) {
                *p++ = '.';
                *p++ = char('0' + n % 10);
            }
            return int(p - out);
        }
    }
    // Values that are not finite, too large, or not exact in tenths are formatted with 15
    // significant digits and cut to 32 bytes.
    const QByteArray text = FormatStandard(value).toLatin1();
    const int len = int(std::min<qsizetype>(text.size(), 32));
    std::memcpy(out, text.constData(), size_t(len));
    return len;
}

void TMeasureTable::AppendStandard(double value, QByteArray& out)
{
    char buf[32];
    out.append(buf, WriteStandard(value, buf));
}

QString TMeasureTable::FormatStandard(double value)
{
    // Also catches -0.0, which becomes "0" rather than "-0".
    if (value == 0)
        return QStringLiteral("0");
    return QString::number(value, 'g', 15);
}

// --- table -------------------------------------------------------------------------------------

TMeasureTable::TMeasureTable() = default;

// Only the value and time vectors are reserved; a negative count reserves nothing.
void TMeasureTable::Reserve(int records)
{
    const size_t n = size_t(std::max(records, 0));
    FValues.reserve(n);
    FTimes.reserve(n);
}

qint64 TMeasureTable::MemoryUsage() const
{
    // An estimate: pooled strings are charged 32 bytes each plus two bytes per UTF-16 unit.
    qint64 bytes = qint64(FValues.capacity()) * sizeof(double) + qint64(FTimes.capacity()) * sizeof(TCell<TimeWidth>)
                   + qint64(FGroups.memory() + FUnits.memory() + FEms.memory() + FDates.memory());
    bytes += qint64(FGroupFirst.capacity() + FGroupRows.capacity()) * sizeof(int);
    for (const QString& s : FPool)
        bytes += 32 + s.size() * 2;
    for (const QString& s : FUnitPool)
        bytes += 32 + s.size() * 2;
    return bytes;
}

// A first row of -1 marks a group that has no row yet; AppendColumns and NoteGroupOfRow fill it on
// the group's first row.
int TMeasureTable::NewGroup()
{
    const int g = FGroupCount++;
    FGroupFirst.push_back(-1);
    FGroupRows.push_back(0);
    return g;
}

// Known groups answer from their stored count, and a group index at or past FGroupCount has none.
// A negative index is counted by scanning every row for that exact value.
int TMeasureTable::GroupRecordCount(int g) const
{
    if (g >= 0 && g < FGroupCount)
        return FGroupRows[size_t(g)];
    if (g >= 0)
        return 0;
    int n = 0;
    for (size_t row = 0; row < FGroups.size(); ++row)
        n += FGroups[row] == g ? 1 : 0;
    return n;
}

// Rows of a group are contiguous only while groups are ordered (non-decreasing, never negative);
// otherwise this returns false. For groups [0,0,1,1,1], g = 1 gives firstRow 2, count 3; an
// unknown g gives true with count 0.
bool TMeasureTable::GroupRange(int g, int& firstRow, int& count) const
{
    firstRow = 0;
    count = 0;
    if (g < 0 || !FGroupsOrdered)
        return false;
    if (g >= FGroupCount)
        return true;
    count = FGroupRows[size_t(g)];
    firstRow = count ? FGroupFirst[size_t(g)] : 0;
    return true;
}

// Must be called for rows in ascending order, since it compares each row with the row before.
// Groups below g are created too, so skipped indices become empty groups.
void TMeasureTable::NoteGroupOfRow(int row)
{
    const int g = FGroups[size_t(row)];
    if (row > 0 && g < FGroups[size_t(row - 1)])
        FGroupsOrdered = false;
    if (g < 0) {
        FGroupsOrdered = false;
        return;
    }
    while (FGroupCount <= g)
        NewGroup();
    if (FGroupFirst[size_t(g)] < 0)
        FGroupFirst[size_t(g)] = row;
    ++FGroupRows[size_t(g)];
}

// Limits both pools: Intern checks it directly, and UnitCodeOf takes the smaller of it and
// kMaxUnitPoolTexts.
void TMeasureTable::SetMaxPooledTexts(qint64 maxTexts)
{
    FMaxPooled = std::clamp<qint64>(maxTexts, 0, DefaultMaxPooledTexts);
}

// A repeated text gets its existing index. When the pool is full this returns false and leaves
// index unchanged.
bool TMeasureTable::Intern(const QString& s, quint32& index)
{
    auto it = FPoolIndex.constFind(s);
    if (it != FPoolIndex.constEnd()) {
        index = it.value();
        return true;
    }
    if (FPool.size() >= FMaxPooled)
        return false; // one more index would not fit in a cell
    index = quint32(FPool.size());
    FPool.append(s);
    FPoolIndex.insert(s, index);
    return true;
}

// Empty gives code 2, ℃ gives 0 and ℉ gives 1; any other text is looked up, or added with the next
// free code.
bool TMeasureTable::UnitCodeOf(const QString& cut, uint16_t& code)
{
    if (cut.isEmpty()) {
        code = 2;
        return true;
    }
    if (cut.size() == 1 && cut[0] == kCelsius) {
        code = 0;
        return true;
    }
    if (cut.size() == 1 && cut[0] == kFahrenheit) {
        code = 1;
        return true;
    }
    auto it = FUnitPoolIndex.constFind(cut);
    if (it != FUnitPoolIndex.constEnd()) {
        code = it.value();
        return true;
    }
    // Two bytes of the code page still make many texts, as each character the code page
    // lacks counts one byte: the codes can run out.
    if (FUnitPool.size() >= std::min<qint64>(kMaxUnitPoolTexts, FMaxPooled))
        return false;
    // The first new text gets code 3, the next 4, and so on, in the order they are first seen.
    code = uint16_t(kFirstUnitPoolCode + FUnitPool.size());
    FUnitPool.append(cut);
    FUnitPoolIndex.insert(cut, code);
    return true;
}

// Plain text is copied and zero-padded to W bytes; a text of exactly W bytes has no terminator,
// which is why CellText uses strnlen. Other text stores its pool index big-endian in the first
// four bytes with bit 0x80 set: index 0x012345 gives 80 01 23 45.
template <int W>
bool TMeasureTable::PutCell(TCell<W>& cell, const QString& cut)
{
    static_assert(W >= 4, "a cell holds a 4-byte index");
    std::memset(cell.b, 0, W);
    if (IsPlainAscii(cut)) {
        for (qsizetype i = 0; i < cut.size() && i < W; ++i)
            cell.b[i] = char(cut[i].unicode());
        return true;
    }
    quint32 idx = 0;
    if (!Intern(cut, idx))
        return false;
    cell.b[0] = char(0x80 | ((idx >> 24) & 0x7F));
    cell.b[1] = char((idx >> 16) & 0xFF);
    cell.b[2] = char((idx >> 8) & 0xFF);
    cell.b[3] = char(idx & 0xFF);
    return true;
}

// Returns false and leaves cell untouched for text that is not plain ASCII, so the caller can
// choose the pooled path.
template <int W>
bool TMeasureTable::PlainCell(const QString& cut, TCell<W>& cell)
{
    if (!IsPlainAscii(cut))
        return false;
    std::memset(cell.b, 0, W);
    for (qsizetype i = 0; i < cut.size() && i < W; ++i)
        cell.b[i] = char(cut[i].unicode());
    return true;
}

// Appends n rows of one group and one unit (code 1 for Fahrenheit, else 0) in a single step. It
// keeps the same group bookkeeping and statistics order as appending the rows one by one.
void TMeasureTable::AppendColumns(qsizetype n, const double* values, const TRunColumn<TEmsCell>& ems,
                                  const TTimeCell* times, const TRunColumn<TDateCell>& dates, int group,
                                  TTempUnit tempUnit)
{
    if (n <= 0)
        return;
    const int first = RecordCount();
    FValues.insert(FValues.end(), values, values + n);
    FGroups.append(size_t(n), int32_t(group));
    FUnits.append(size_t(n), uint16_t(tempUnit == Fahrenheit ? 1 : 0));
    FEms.append(ems, size_t(n));
    FTimes.insert(FTimes.end(), times, times + n);
    FDates.append(dates, size_t(n));
    // The group bookkeeping of NoteGroupOfRow, for a run of one group.
    if (first > 0 && group < FGroups[size_t(first - 1)])
        FGroupsOrdered = false;
    if (group < 0) {
        FGroupsOrdered = false;
    } else {
        while (FGroupCount <= group)
            NewGroup();
        if (FGroupFirst[size_t(group)] < 0)
            FGroupFirst[size_t(group)] = first;
        FGroupRows[size_t(group)] += int(n);
    }
    // UpdateStatistics for each record in turn: the first one counts those before it.
    FStats.Records = first;
    for (qsizetype i = 0; i < n; ++i)
        FStats.Add(values[i]);
    // The cursor moves to the last appended row.
    FCurrent = RecordCount() - 1;
    FEof = false;
}

template <int W>
bool TMeasureTable::MakeCell(const QString& text, TCell<W>& cell)
{
    // Cutting to W legacy bytes first means a text stored as plain ASCII never exceeds the cell
    // width.
    return PutCell(cell, CutToWidth(text, W));
}

template <int W>
QString TMeasureTable::CellText(const TCell<W>& cell) const
{
    // A pool index beyond FPool gives an empty text; plain bytes are read up to the first zero or
    // W bytes.
    const qint64 idx = PoolIndex(cell);
    if (idx >= 0)
        return idx < FPool.size() ? FPool[qsizetype(idx)] : QString();
    return QString::fromLatin1(cell.b, qsizetype(strnlen(cell.b, W)));
}

int TMeasureTable::Append(const QString& unit, const QString& ems, const QString& date, const QString& time,
                          double meaValue, int dataGroupIndex)
{
    uint16_t unitCode = 0;
    TEmsCell emsCell;
    TTimeCell timeCell;
    TDateCell dateCell;
    // Every text is checked before PushRow, so a full pool returns 0 and no row is added.
    if (!UnitCodeOf(CutToWidth(unit, UnitWidth), unitCode) || !MakeCell(ems, emsCell) || !MakeCell(time, timeCell)
        || !MakeCell(date, dateCell))
        return 0;
    return PushRow(meaValue, dataGroupIndex, unitCode, emsCell, timeCell, dateCell);
}

int TMeasureTable::AppendReading(const QString& unit, const QString& ems, const QString& date, const QString& time,
                                 double meaValue, int dataGroupIndex, TTempUnit tempUnit, double* displayValue)
{
    const int recNo = Append(unit, ems, date, time, meaValue, dataGroupIndex);
    if (recNo == 0)
        return 0;
    // The stored unit decides, not the text given: a text longer than the unit's width would
    // otherwise be folded in as one unit and shown everywhere else as another.
    const double x = DisplayValue(recNo - 1, tempUnit);
    UpdateStatistics(x);
    if (displayValue)
        *displayValue = x;
    return recNo;
}

// Statistics are not updated here; only the value is kept within the limit.
void TMeasureTable::SetMeaValue(int row, double value)
{
    FValues[size_t(row)] = KeepValue(value);
}

bool TMeasureTable::SetUnit(int row, const QString& unit)
{
    uint16_t code = 0;
    if (!UnitCodeOf(CutToWidth(unit, UnitWidth), code))
        return false;
    FUnits.set(size_t(row), code);
    return true;
}

bool TMeasureTable::SetRecord(int row, const TMeasureRecord& rec)
{
    const size_t r = size_t(row);
    uint16_t unitCode = 0;
    TEmsCell emsCell;
    TTimeCell timeCell;
    TDateCell dateCell;
    // All texts are checked before any column changes, so false leaves the row's value and cells
    // as they were.
    if (!UnitCodeOf(CutToWidth(rec.Unit, UnitWidth), unitCode) || !MakeCell(rec.Ems, emsCell)
        || !MakeCell(rec.Time, timeCell) || !MakeCell(rec.Date, dateCell))
        return false;
    FValues[r] = KeepValue(rec.MeaValue);
    FUnits.set(r, unitCode);
    FEms.set(r, emsCell);
    FTimes[r] = timeCell;
    FDates.set(r, dateCell);
    if (FGroups[r] != rec.DataGroupIndex) {
        FGroups.set(r, int32_t(rec.DataGroupIndex));
        // Rebuild the group bookkeeping; moving a record between groups is rare.
        const int groups = FGroupCount;
        FGroupCount = 0;
        FGroupFirst.clear();
        FGroupRows.clear();
        FGroupsOrdered = true;
        while (FGroupCount < groups)
            NewGroup();
        for (int i = 0; i < RecordCount(); ++i)
            NoteGroupOfRow(i);
    }
    return true;
}

// Swapping with empty vectors releases the capacity of values and times, not only their contents.
void TMeasureTable::Clear()
{
    std::vector<double>().swap(FValues);
    FGroups.clear();
    FUnits.clear();
    FEms.clear();
    std::vector<TCell<TimeWidth>>().swap(FTimes);
    FDates.clear();
    FPool.clear();
    FPoolIndex.clear();
    FUnitPool.clear();
    FUnitPoolIndex.clear();
    FGroupCount = 0;
    FGroupsOrdered = true;
    FGroupFirst.clear();
    FGroupRows.clear();
    FCurrent = -1;
    FEof = true;
}

QString TMeasureTable::Unit(int row) const
{
    const uint16_t code = FUnits[size_t(row)];
    switch (code) {
    case 0:
        return CelsiusSymbol();
    case 1:
        return FahrenheitSymbol();
    case 2:
        return QString();
    default:
        // A code without a pooled text gives an empty unit.
        return code - kFirstUnitPoolCode < FUnitPool.size() ? FUnitPool[code - kFirstUnitPoolCode] : QString();
    }
}

QString TMeasureTable::Ems(int row) const
{
    return CellText(FEms[size_t(row)]);
}
QString TMeasureTable::Time(int row) const
{
    return CellText(FTimes[size_t(row)]);
}
QString TMeasureTable::Date(int row) const
{
    return CellText(FDates[size_t(row)]);
}

TMeasureRecord TMeasureTable::Record(int row) const
{
    TMeasureRecord rec;
    // A row outside the table gives a default record.
    if (row < 0 || row >= RecordCount())
        return rec;
    rec.RecNo = RecNo(row);
    rec.MeaValue = MeaValue(row);
    rec.Unit = Unit(row);
    rec.Ems = Ems(row);
    rec.Time = Time(row);
    rec.Date = Date(row);
    rec.DataGroupIndex = DataGroupIndex(row);
    return rec;
}

// --- cursor and filter ----------------------------------------------------------------------------

int TMeasureTable::NextAccepted(int from, int step) const
{
    // Walks by step (1 or -1) from from; returns -1 when no accepted row lies that way.
    for (int r = from; r >= 0 && r < RecordCount(); r += step)
        if (Accepts(r))
            return r;
    return -1;
}

void TMeasureTable::SetCurrentRow(int row)
{
    if (row < 0 || row >= RecordCount()) {
        FCurrent = -1;
        FEof = true;
        return;
    }
    FCurrent = row;
    FEof = false;
}

bool TMeasureTable::Locate(int recNo)
{
    const int row = recNo - 1;
    if (row < 0 || row >= RecordCount() || !Accepts(row))
        return false;
    SetCurrentRow(row);
    return true;
}

void TMeasureTable::First()
{
    const int r = NextAccepted(0, 1);
    FCurrent = r;
    FEof = r < 0;
}

void TMeasureTable::Last()
{
    const int r = NextAccepted(RecordCount() - 1, -1);
    FCurrent = r;
    FEof = r < 0;
}

void TMeasureTable::Next()
{
    // At the end, FCurrent stays on the last accepted row and only FEof is set.
    const int r = FCurrent < 0 ? -1 : NextAccepted(FCurrent + 1, 1);
    if (r < 0)
        FEof = true;
    else
        FCurrent = r;
}

void TMeasureTable::Prior()
{
    // At the first accepted row nothing changes, and FEof is not set.
    const int r = FCurrent <= 0 ? -1 : NextAccepted(FCurrent - 1, -1);
    if (r >= 0) {
        FCurrent = r;
        FEof = false;
    }
}

void TMeasureTable::SetGroupFilter(int g)
{
    // Any negative group means no filter. A cursor on a row the new filter hides moves to the
    // first visible row.
    FFilter = g < 0 ? -1 : g;
    if (FCurrent < 0 || !Accepts(FCurrent))
        First();
}

int TMeasureTable::VisibleCount() const
{
    return FFilter < 0 ? RecordCount() : GroupRecordCount(FFilter);
}

// --- statistics ------------------------------------------------------------------------------------

double TMeasureTable::Avg() const
{
    return AverageOf(FStats.Total, RecordCount());
}

double TMeasureTable::AverageOf(double total, qint64 count)
{
    return TStatsFold::Average(total, count);
}

// Call only after the row is in the table: the records before it are counted as RecordCount() - 1.
void TMeasureTable::UpdateStatistics(double x)
{
    // The values folded so far are those of the records before this one, whatever set them.
    FStats.Records = RecordCount() - 1;
    FStats.Add(KeepValue(x));
}

// The record count is left unchanged; only the three figures are replaced.
void TMeasureTable::SetStatistics(double min, double max, double total)
{
    FStats.Min = KeepValue(min);
    FStats.Max = KeepValue(max);
    FStats.Total = KeepValue(total);
}

// --- unit conversion -----------------------------------------------------------------------------------

bool TMeasureTable::ConvertAll(TTempUnit tempUnit)
{
    // The direction is chosen by the unit code of the current row, or of row 0 with no cursor;
    // false if that row is already in the target unit. Every value is then converted, whatever its
    // own code. For example, from code 0 to Fahrenheit, all values go C to F.
    if (IsEmpty())
        return false;
    const int cur = FCurrent >= 0 ? FCurrent : 0;
    const uint16_t target = tempUnit == Fahrenheit ? 1 : 0;
    if (FUnits[size_t(cur)] == target)
        return false;
    // The total is recomputed as a sum in row order; Min and Max are converted rather than found
    // again.
    double total = 0;
    const size_t n = FValues.size();
    double* v = FValues.data();
    if (tempUnit == Fahrenheit) {
        for (size_t i = 0; i < n; ++i) {
            v[i] = KeepValue(ConvertTempC2F(v[i]));
            total += v[i];
        }
    } else {
        for (size_t i = 0; i < n; ++i) {
            v[i] = KeepValue(ConvertTempF2C(v[i]));
            total += v[i];
        }
    }
    // Every row takes the target code, including rows that had an empty or pooled unit.
    FUnits.assign(FUnits.size(), target);
    FStats.Min = KeepValue(ConvertTo(tempUnit, FStats.Min));
    FStats.Max = KeepValue(ConvertTo(tempUnit, FStats.Max));
    FStats.Total = total;
    return true;
}

// The cell widths in use.
template bool TMeasureTable::MakeCell<TMeasureTable::EmsWidth>(const QString&, TEmsCell&);
template bool TMeasureTable::MakeCell<TMeasureTable::TimeWidth>(const QString&, TTimeCell&);
template bool TMeasureTable::MakeCell<TMeasureTable::DateWidth>(const QString&, TDateCell&);
template bool TMeasureTable::PlainCell<TMeasureTable::EmsWidth>(const QString&, TEmsCell&);
template bool TMeasureTable::PlainCell<TMeasureTable::TimeWidth>(const QString&, TTimeCell&);
template bool TMeasureTable::PlainCell<TMeasureTable::DateWidth>(const QString&, TDateCell&);
template QString TMeasureTable::CellText<TMeasureTable::EmsWidth>(const TEmsCell&) const;
template QString TMeasureTable::CellText<TMeasureTable::TimeWidth>(const TTimeCell&) const;
template QString TMeasureTable::CellText<TMeasureTable::DateWidth>(const TDateCell&) const;
