#pragma once

#include "common/Temperature.h"
#include "data/core/RunColumn.h"
#include "data/core/StatsFold.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

// One measurement record as callers see it.
struct TMeasureRecord
{
    int RecNo = 0;          // 1-based, the record count at the moment of appending plus one
    double MeaValue = 0.0;  // the reading, in the unit named by Unit
    QString Unit;           // "℃" or "℉" (at most 2 legacy code page bytes)
    QString Ems;            // emissivity text in the local number form (at most 4 bytes)
    QString Time;           // "hh:nn:ss" (at most 8 bytes)
    QString Date;           // "yyyy-mm-dd" (at most 10 bytes)
    int DataGroupIndex = 0; // data group (chart series) of the record, from 0

    bool operator==(const TMeasureRecord& o) const = default;
};

// The in-memory measurement table: records in append order, a cursor, a filter on the data
// group and the running statistics (minimum, maximum, total, average) in the display unit.
//
// Stored column by column and without per-record heap strings: the value and the time in plain
// columns, the columns that come in runs (date, unit, data group, emissivity) once per run
// (TRunColumn): about 16 bytes a record, 36 while each of those changes from record to
// record, 52 at most. Text
// fields are cut to their widths, counted in bytes of the legacy code page (GBK), so one unit
// symbol fits in Unit. Records are only appended, edited in place or all removed together,
// so RecNo always equals the row number plus one and locating a record is immediate.
//
// Every value the table holds is finite and at most ValueLimit in magnitude: a larger value,
// given or made by a unit conversion, is kept as +-ValueLimit, and NaN as 0. So totals of
// any number of records stay finite and every value survives being written as text.
class TMeasureTable
{
public:
    // Field widths in legacy code page bytes.
    static constexpr int UnitWidth = 2;
    static constexpr int EmsWidth = 4;
    static constexpr int TimeWidth = 8;
    static constexpr int DateWidth = 10;

    // The temperature units, as common/Temperature names them.
    static constexpr TTempUnit Celsius = TTempUnit::Celsius;
    static constexpr TTempUnit Fahrenheit = TTempUnit::Fahrenheit;

    // The largest magnitude of a value (see above), and the value as the table keeps it.
    static constexpr double ValueLimit = 1e298;
    static double KeepValue(double value)
    {
        if (std::fabs(value) <= ValueLimit)
            return value;
        return std::isnan(value) ? 0.0 : std::copysign(ValueLimit, value);
    }

    // Texts that are not plain ASCII are kept once per table; this many at most by default.
    static constexpr qint64 DefaultMaxPooledTexts = qint64(1) << 31;

    static QString CelsiusSymbol();                // "℃"
    static QString FahrenheitSymbol();             // "℉"
    static QString UnitSymbol(TTempUnit tempUnit); // "℉" or "℃"

    // Celsius <-> Fahrenheit, rounded to one decimal half away from zero.
    static double ConvertTempC2F(double c);
    static double ConvertTempF2C(double f);
    // Converts a value into tempUnit (C2F for Fahrenheit, F2C for Celsius).
    static double ConvertTo(TTempUnit tempUnit, double value);
    // The value of a reading stored with unitText, seen in tempUnit: a unit text of exactly
    // "℃" is Celsius, anything else Fahrenheit. Kept within ValueLimit.
    static double DisplayValue(const QString& unitText, double value, TTempUnit tempUnit);
    // The same rule for a stored unit code (see UnitCode): 0 is Celsius, anything else
    // Fahrenheit.
    static double DisplayValueOfCode(int unitCode, double value, TTempUnit tempUnit)
    {
        const bool celsius = unitCode == 0;
        if (celsius == (tempUnit != Fahrenheit))
            return value;
        return KeepValue(celsius ? ConvertTempC2F(value) : ConvertTempF2C(value));
    }

    // Text cut to at most widthBytes bytes of the legacy code page (whole characters only).
    static QString CutToWidth(const QString& text, int widthBytes);
    // The number in the shortest general decimal form with up to 15 significant digits and
    // "." as decimal point (25.3 -> "25.3", 77 -> "77", 1e20 -> "1e+20"); never "-0".
    static QString FormatStandard(double value);
    // Appends the same text as Latin-1/ASCII bytes to out (fast path for writers).
    static void AppendStandard(double value, QByteArray& out);
    // Writes the same text to out (room for 32 bytes) and returns its length.
    static int WriteStandard(double value, char* out);

    TMeasureTable();

    // --- size ------------------------------------------------------------------------------
    int RecordCount() const { return int(FValues.size()); }
    bool IsEmpty() const { return FValues.empty(); }
    void Reserve(int records);
    // Records the table holds room for without growing.
    int Capacity() const { return int(FValues.capacity()); }
    // Bytes a record is budgeted in the columns, as if each field had a plain column of its own
    // (texts kept apart not counted).
    static constexpr int RecordBytes = int(sizeof(double) + sizeof(int32_t) + sizeof(uint16_t)) + EmsWidth + TimeWidth
                                       + DateWidth;
    // Bytes held for the records (capacity included), for memory reports.
    qint64 MemoryUsage() const;

    // --- groups ----------------------------------------------------------------------------
    // Number of data groups: groups made with NewGroup() or used by a record, whichever is more.
    int GroupCount() const { return FGroupCount; }
    // Starts a new, empty data group and returns its index (the previous GroupCount()).
    int NewGroup();
    // Records of group g.
    int GroupRecordCount(int g) const;
    // Calls f(row) for every record of group g, in order.
    template <class F>
    void ForEachRowOfGroup(int g, F&& f) const;
    // First row and number of rows of group g when its records are contiguous (always so when
    // groups are appended in order, as files and readings are). False when they are not.
    bool GroupRange(int g, int& firstRow, int& count) const;

    // --- append and edit ---------------------------------------------------------------------
    // Appends one record (texts cut to width); returns its RecNo (= previous count + 1) and
    // makes it the current record. The statistics are not touched. Returns 0 and appends
    // nothing when the table cannot keep another text (see MaxPooledTexts).
    int Append(const QString& unit, const QString& ems, const QString& date, const QString& time, double meaValue,
               int dataGroupIndex);
    // Appends a reading: the record as above, then its value in tempUnit is folded into the
    // statistics. displayValue (optional) receives that value. Returns RecNo, or 0 as Append.
    // The unit rule reads the unit as stored, cut to its width ("℃ " is kept as "℃", so
    // Celsius), as every view reads it later.
    int AppendReading(const QString& unit, const QString& ems, const QString& date, const QString& time,
                      double meaValue, int dataGroupIndex, TTempUnit tempUnit, double* displayValue = nullptr);
    // In-place edits of row (0-based). False, and the row unchanged, when the table cannot
    // keep another text.
    void SetMeaValue(int row, double value);
    bool SetUnit(int row, const QString& unit);
    bool SetRecord(int row, const TMeasureRecord& rec); // RecNo of rec is ignored
    // Removes every record and every group. The statistics stay until the next reading.
    void Clear();

    // --- texts kept apart ---------------------------------------------------------------------
    // Texts that are not plain ASCII (and unit texts other than the two symbols) are kept once
    // and referred to from their cells. The most the table keeps: texts beyond it are refused
    // (the append or edit fails) rather than mixed up with others. Tests lower it.
    qint64 MaxPooledTexts() const { return FMaxPooled; }
    void SetMaxPooledTexts(qint64 maxTexts);
    // Texts kept now: of text cells (see PoolIndex), and unit texts (see UnitCode).
    qint64 PooledTexts() const { return FPool.size(); }
    qint64 PooledUnitTexts() const { return FUnitPool.size(); }

    // --- bulk filling (file readers) -----------------------------------------------------------
    // A text cell in its stored form: plain ASCII bytes padded with 0, or a reference to a text
    // the table keeps. A reader of a large file makes each distinct cell once and appends it to
    // every record that repeats it. A cell that refers to a kept text belongs to the table that
    // made it and is valid until Clear().
    template <int W>
    struct TCell
    {
        char b[W];
    };
    using TEmsCell = TCell<EmsWidth>;
    using TTimeCell = TCell<TimeWidth>;
    using TDateCell = TCell<DateWidth>;

    // The cell of plain ASCII bytes (each below 0x80, no NUL), cut to the width.
    template <int W>
    static TCell<W> AsciiCell(const char* bytes, qsizetype size)
    {
        TCell<W> cell{};
        std::memcpy(cell.b, bytes, size_t(size < W ? size : W));
        return cell;
    }
    // The cell of any text, cut to the width. False (and an empty cell) when the table cannot
    // keep another text.
    template <int W>
    bool MakeCell(const QString& text, TCell<W>& cell);
    // The cell of a text already cut to the width when it is plain ASCII (no NUL): what MakeCell
    // makes of it without the table. False (and the cell untouched) for any other text.
    template <int W>
    static bool PlainCell(const QString& cut, TCell<W>& cell);
    // Appends n records of group `group` from ready columns, their unit the symbol of tempUnit,
    // and folds their values (each within ValueLimit) into the statistics in order: what n
    // calls of AppendCells and UpdateStatistics do. The last one becomes the current record.
    void AppendColumns(qsizetype n, const double* values, const TRunColumn<TEmsCell>& ems, const TTimeCell* times,
                       const TRunColumn<TDateCell>& dates, int group, TTempUnit tempUnit);
    // Appends one record from ready cells, its unit the symbol of tempUnit: what Append does,
    // without any text work. Returns RecNo.
    int AppendCells(double meaValue, int dataGroupIndex, TTempUnit tempUnit, const TEmsCell& ems, const TTimeCell& time,
                    const TDateCell& date)
    {
        return PushRow(meaValue, dataGroupIndex, tempUnit == Fahrenheit ? 1 : 0, ems, time, date);
    }

    // --- row access (0-based row over all records, ignoring the filter) -----------------------
    int RecNo(int row) const { return row + 1; }
    double MeaValue(int row) const { return FValues[size_t(row)]; }
    int DataGroupIndex(int row) const { return FGroups[size_t(row)]; }
    QString Unit(int row) const;
    QString Ems(int row) const;
    QString Time(int row) const;
    QString Date(int row) const;
    TMeasureRecord Record(int row) const;
    // 0 = "℃", 1 = "℉", 2 = empty, other values: another text.
    int UnitCode(int row) const { return FUnits[size_t(row)]; }
    // The value of row seen in tempUnit (see DisplayValueOfCode): what the statistics fold in
    // and the chart draws.
    double DisplayValue(int row, TTempUnit tempUnit) const
    {
        return DisplayValueOfCode(FUnits[size_t(row)], FValues[size_t(row)], tempUnit);
    }
    // Values column, in row order (for bulk chart feeding).
    const std::vector<double>& Values() const { return FValues; }
    // Stored text cells of row, for bulk writers (see TCell); CellText gives their text.
    const TEmsCell& EmsCell(int row) const { return FEms[size_t(row)]; }
    const TTimeCell& TimeCell(int row) const { return FTimes[size_t(row)]; }
    const TDateCell& DateCell(int row) const { return FDates[size_t(row)]; }
    template <int W>
    QString CellText(const TCell<W>& cell) const;
    // The kept text a cell refers to: its index (0 .. PooledTexts() - 1), -1 for a plain
    // ASCII cell. PooledText(index) is the text.
    template <int W>
    static qint64 PoolIndex(const TCell<W>& cell)
    {
        const auto* b = reinterpret_cast<const unsigned char*>(cell.b);
        if (b[0] < 0x80)
            return -1;
        return qint64(((quint32(b[0]) & 0x7F) << 24) | (quint32(b[1]) << 16) | (quint32(b[2]) << 8) | quint32(b[3]));
    }
    QString PooledText(qint64 index) const { return FPool.value(qsizetype(index)); }

    // --- cursor -------------------------------------------------------------------------------
    // Current row, -1 when there is none. Navigation honours the group filter.
    int CurrentRow() const { return FCurrent; }
    TMeasureRecord Current() const { return Record(FCurrent); }
    void SetCurrentRow(int row);
    bool Locate(int recNo);
    void First();
    void Last();
    void Next();
    void Prior();
    bool Eof() const { return FEof; }

    // --- filter on DataGroupIndex ---------------------------------------------------------------
    void SetGroupFilter(int g); // -1 removes the filter
    int GroupFilter() const { return FFilter; }
    bool Accepts(int row) const { return FFilter < 0 || FGroups[size_t(row)] == FFilter; }
    // Records that pass the filter.
    int VisibleCount() const;

    // --- statistics (display unit) ---------------------------------------------------------------
    double Min() const { return FStats.Min; }
    double Max() const { return FStats.Max; }
    double Total() const { return FStats.Total; }
    // Total / RecordCount rounded to one decimal, a half to the even digit; 0 when empty.
    double Avg() const;
    // The same for any total of count values (TStatsFold::Average).
    static double AverageOf(double total, qint64 count);
    // Folds x in after its record was appended: the first record of the table restarts them.
    void UpdateStatistics(double x);
    void SetStatistics(double min, double max, double total); // each kept within ValueLimit

    // --- unit conversion --------------------------------------------------------------------------
    // Converts every record and the statistics to tempUnit: Unit becomes its symbol, MeaValue
    // is converted, Min and Max are converted and Total becomes the sum of the converted
    // values. Does nothing and returns false when the table is empty or the current record
    // already carries the target symbol. The cursor stays on its record.
    bool ConvertAll(TTempUnit tempUnit);

private:
    // Appends one record of ready cells and makes it the current record; returns its RecNo.
    int PushRow(double meaValue, int dataGroupIndex, uint16_t unitCode, const TEmsCell& ems, const TTimeCell& time,
                const TDateCell& date)
    {
        FValues.push_back(KeepValue(meaValue));
        FGroups.push_back(int32_t(dataGroupIndex));
        FUnits.push_back(unitCode);
        FEms.push_back(ems);
        FTimes.push_back(time);
        FDates.push_back(date);
        NoteGroupOfRow(RecordCount() - 1);
        FCurrent = RecordCount() - 1;
        FEof = false;
        return RecordCount();
    }
    // Text cells: ASCII bytes padded with 0, or a 31-bit index into FPool, most significant
    // byte first, with the top bit of the first byte set.
    template <int W>
    bool PutCell(TCell<W>& cell, const QString& cut);
    bool Intern(const QString& s, quint32& index);
    // The code of a unit text (cut to width); false when no code is left for a new text.
    bool UnitCodeOf(const QString& cut, uint16_t& code);
    // Group bookkeeping for the record at row (appended, or revisited in a rebuild).
    void NoteGroupOfRow(int row);
    int NextAccepted(int from, int step) const;

    std::vector<double> FValues;
    TRunColumn<int32_t> FGroups;
    TRunColumn<uint16_t> FUnits;
    TRunColumn<TCell<EmsWidth>> FEms;
    std::vector<TCell<TimeWidth>> FTimes;
    TRunColumn<TCell<DateWidth>> FDates;
    QStringList FPool; // rare non-ASCII texts, interned
    QHash<QString, quint32> FPoolIndex;
    QStringList FUnitPool; // unit texts other than the two symbols and empty
    QHash<QString, uint16_t> FUnitPoolIndex;
    qint64 FMaxPooled = DefaultMaxPooledTexts;

    int FGroupCount = 0;
    bool FGroupsOrdered = true;   // DataGroupIndex never decreases from row to row
    std::vector<int> FGroupFirst; // first row of each group (when ordered), -1 when none
    std::vector<int> FGroupRows;  // records per group

    int FCurrent = -1;
    bool FEof = true;
    int FFilter = -1;

    TStatsFold FStats; // of the records; its count follows RecordCount() (see UpdateStatistics)
};

template <class F>
void TMeasureTable::ForEachRowOfGroup(int g, F&& f) const
{
    int first = 0;
    int count = 0;
    if (GroupRange(g, first, count)) {
        for (int r = first; r < first + count; ++r)
            f(r);
        return;
    }
    for (int r = 0; r < RecordCount(); ++r)
        if (FGroups[size_t(r)] == g)
            f(r);
}
