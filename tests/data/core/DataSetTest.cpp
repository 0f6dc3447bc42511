/*
 * Checks TDataSet, which keeps a measure table together with its groups, display unit, running
 * statistics and the range of the last file opened, and announces every change by Qt signal.
 * SignalLog turns each signal into a short text so a test can compare the exact sequence. The
 * fixture appends readings and writes small .lab files into a temporary directory. Readings come
 * singly or in batches, files through Open, and journals through OpenJournal. Each path announces
 * any missing groups first and then sends one appended or bulkLoaded signal for its rows.
 */
#include "data/core/DataSet.h"

#include "support/TestHelpers.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString C = QStringLiteral("℃");
const QString F = QStringLiteral("℉");
constexpr TTempUnit Cel = TTempUnit::Celsius;
constexpr TTempUnit Fah = TTempUnit::Fahrenheit;

// Every signal of one data set, in the order they came, as short texts.
class SignalLog
{
public:
    // Each connection uses FContext as its context object, so Qt drops the connections when the
    // log is destroyed.
    explicit SignalLog(TDataSet& data)
    {
        QObject::connect(&data, &TDataSet::appended, &FContext,
                         [this](int first, int count) { Add(QStringLiteral("appended %1 %2").arg(first).arg(count)); });
        QObject::connect(&data, &TDataSet::groupAdded, &FContext,
                         [this](int g) { Add(QStringLiteral("group %1").arg(g)); });
        QObject::connect(&data, &TDataSet::cleared, &FContext, [this] { Add(QStringLiteral("cleared")); });
        QObject::connect(&data, &TDataSet::unitChanged, &FContext,
                         [this](TTempUnit unit) { Add(QStringLiteral("unit %1").arg(Temperature::UnitCode(unit))); });
        QObject::connect(
            &data, &TDataSet::bulkLoaded, &FContext, [this](int g, int first, int count, double min, double max) {
                Add(QStringLiteral("loaded %1 %2 %3 %4 %5").arg(g).arg(first).arg(count).arg(min).arg(max));
            });
    }
    // std::exchange returns the entries so far and leaves the log empty for the next step.
    QStringList Take() { return std::exchange(FEntries, {}); }

private:
    void Add(const QString& s) { FEntries << s; }
    QObject FContext;
    QStringList FEntries;
};

class DataSetTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(FDir.isValid()); }

    QString File(const char* name, const QByteArray& bytes)
    {
        QString path = FDir.filePath(QLatin1String(name));
        writeBytes(path, bytes);
        return path;
    }

    // Returns the RecNo of the new reading, counted from 1, or 0 when the table refuses it.
    int Append(double value, int group, const QString& unit = C, TTempUnit tempUnit = Cel)
    {
        return FData.AppendReading(unit, "0.95", "2024-04-03", "14:05:33", value, group, tempUnit);
    }

    QTemporaryDir FDir;
    TDataSet FData;
    // FLog is declared after FData, so the data set exists when the log connects to it and
    // outlives the log on destruction.
    SignalLog FLog{FData};
};

TEST_F(DataSetTest, ReadingsAnnounceTheirRowsAfterTheirGroups)
{
    EXPECT_EQ(Append(21.0, 0), 1);
    // The group signal comes before the row. "appended 0 1" gives the first new row and the count.
    EXPECT_EQ(FLog.Take(), QStringList({"group 0", "appended 0 1"}));
    EXPECT_EQ(Append(77.0, 0, F), 2);
    EXPECT_EQ(FLog.Take(), QStringList({"appended 1 1"}));
    // 77 °F is (77-32)·5/9 = 25 °C. The statistics use the shown values, so min 21, max 25 and
    // average 23.
    EXPECT_DOUBLE_EQ(FData.DisplayValue(1), 25.0) << "a Fahrenheit reading seen in Celsius";
    EXPECT_DOUBLE_EQ(FData.Table().MeaValue(1), 77.0) << "the record keeps the value given";
    EXPECT_DOUBLE_EQ(FData.Min(), 21.0);
    EXPECT_DOUBLE_EQ(FData.Max(), 25.0);
    EXPECT_DOUBLE_EQ(FData.Avg(), 23.0);

    // Groups skipped over come into being, each announced, before the reading.
    EXPECT_EQ(Append(30.0, 3), 3);
    EXPECT_EQ(FLog.Take(), QStringList({"group 1", "group 2", "group 3", "appended 2 1"}));
    EXPECT_EQ(FData.GroupCount(), 4);
    // NewGroup returns the index of the group it adds and announces it.
    EXPECT_EQ(FData.NewGroup(), 4);
    EXPECT_EQ(FLog.Take(), QStringList({"group 4"}));
    EXPECT_EQ(FData.TempUnit(), Cel);

    // Readings in Fahrenheit: a Celsius record is converted for display.
    EXPECT_EQ(Append(25.0, 4, C, Fah), 4);
    EXPECT_EQ(FData.TempUnit(), Fah);
    EXPECT_DOUBLE_EQ(FData.DisplayValue(3), 77.0);
    EXPECT_FALSE(FData.HasFileRange()) << "readings are no file";
}

TEST_F(DataSetTest, SubscribersSeeTheChangeDoneWhenTheSignalArrives)
{
    struct Seen
    {
        int records = -1;
        double max = 0, fileMax = 0;
        int groups = -1;
    };
    QList<Seen> seen;
    // Takes the counts and maxima at the moment each signal arrives.
    auto look = [&] { seen << Seen{FData.RecordCount(), FData.Max(), FData.FileMax(), FData.GroupCount()}; };
    QObject context;
    QObject::connect(&FData, &TDataSet::appended, &context, look);
    QObject::connect(&FData, &TDataSet::groupAdded, &context, look);
    QObject::connect(&FData, &TDataSet::bulkLoaded, &context, look);
    QObject::connect(&FData, &TDataSet::unitChanged, &context, look);
    QObject::connect(&FData, &TDataSet::cleared, &context, look);

    Append(20.0, 0);
    ASSERT_TRUE(FData.Open(File("a.lab", "2024-04-03,14:05:33,30,0.95,C\r\n"), Cel).Ok());
    FData.ConvertAll(Fah);
    FData.Clear();
    ASSERT_EQ(seen.size(), 6);
    // Each pair of entries comes from one call. The append sends its group and row signals with
    // the record already in. Open sends group and loaded with the file's range already set. 30 °C
    // reads as 86 °F when unitChanged arrives. After Clear, the records, the file maximum and the
    // groups read zero.
    const Seen expected[] = {{1, 20, 0, 1},  {1, 20, 0, 1},  {2, 30, 30, 2},
                             {2, 30, 30, 2}, {2, 86, 86, 2}, {0, 86, 0, 0}};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].records, expected[i].records);
        EXPECT_DOUBLE_EQ(seen[i].max, expected[i].max);
        EXPECT_DOUBLE_EQ(seen[i].fileMax, expected[i].fileMax);
        EXPECT_EQ(seen[i].groups, expected[i].groups);
    }
}

TEST_F(DataSetTest, ManyReadingsAreOneAnnouncement)
{
    Append(20.0, 0);
    FLog.Take();
    QList<TMeasureRecord> batch;
    for (int i = 0; i < 1000; ++i)
        batch << TMeasureRecord{0, 10.0 + i % 50, C, "0.95", "14:05:33", "2024-04-03", i < 500 ? 0 : 2};
    QSignalSpy spy(&FData, &TDataSet::appended);
    EXPECT_EQ(FData.AppendReadings(batch, Cel), 1001);
    // However many rows a batch holds, it sends one appended signal, after the missing groups.
    EXPECT_EQ(FLog.Take(), QStringList({"group 1", "group 2", "appended 1 1000"}));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(FData.RecordCount(), 1001);
    EXPECT_EQ(FData.Table().GroupRecordCount(2), 500);
    EXPECT_DOUBLE_EQ(FData.Min(), 10.0);
    EXPECT_DOUBLE_EQ(FData.Max(), 59.0);

    EXPECT_EQ(FData.AppendReadings({}, Cel), 0);
    EXPECT_TRUE(FLog.Take().isEmpty()) << "nothing appended, nothing announced";
}

TEST_F(DataSetTest, ReadingsTheTableRefusesAreNotAnnounced)
{
    // A table that keeps one text that is not plain ASCII: a second such date is refused.
    FData.SetMaxPooledTexts(1);
    // This first non-ASCII date takes the single pooled slot, so the next distinct one is refused
    // with 0.
    EXPECT_EQ(FData.AppendReading(C, "0.95", QStringLiteral("2024年4月3日"), "14:05:33", 20.0, 0, Cel), 1);
    EXPECT_EQ(FLog.Take(), QStringList({"group 0", "appended 0 1"}));
    EXPECT_EQ(FData.AppendReading(C, "0.95", QStringLiteral("2024年4月4日"), "14:05:33", 21.0, 0, Cel), 0);
    EXPECT_TRUE(FLog.Take().isEmpty()) << "no row to announce";
    EXPECT_EQ(FData.RecordCount(), 1);

    // In a batch the refused ones are left out; the rest come in one announcement.
    QList<TMeasureRecord> batch;
    for (const char* date : {"2024-04-05", "2024年4月5日", "2024-04-06", "2024年4月6日"})
        batch << TMeasureRecord{0, 22.0, C, "0.95", "14:05:33", QString::fromUtf8(date), 1};
    // Of the four records, the two non-ASCII dates are refused, and the two kept become rows 1 and
    // 2.
    EXPECT_EQ(FData.AppendReadings(batch, Cel), 3) << "the RecNo of the last one appended";
    EXPECT_EQ(FLog.Take(), QStringList({"group 1", "appended 1 2"}));
    EXPECT_EQ(FData.Table().Date(2), "2024-04-06");

    batch.clear();
    batch << TMeasureRecord{0, 22.0, C, "0.95", "14:05:33", QStringLiteral("2024年4月7日"), 1};
    EXPECT_EQ(FData.AppendReadings(batch, Cel), 0);
    EXPECT_TRUE(FLog.Take().isEmpty());

    // A file read part way: the records read stay and are announced, the error is the caller's.
    const QByteArray lines = "2024-04-08,14:05:33,30,0.95,C\r\n"
                             "\xE4\xB8\x80,14:05:34,31,0.95,C\r\n"
                             "2024-04-09,14:05:35,32,0.95,C\r\n";
    // The second line's date is not plain ASCII, so reading stops there with TooLarge. The first
    // record becomes group 2, row 3, and the third line is not added.
    const TLabFile::TOpenResult result = FData.Open(File("texts.lab", lines), Cel);
    EXPECT_EQ(result.Error, TLabFile::TError::TooLarge);
    EXPECT_EQ(FLog.Take(), QStringList({"group 2", "loaded 2 3 1 30 30"}));
    EXPECT_EQ(FData.RecordCount(), 4);
    EXPECT_TRUE(FData.HasFileRange());
    EXPECT_DOUBLE_EQ(FData.FileMax(), 30);
}

TEST_F(DataSetTest, OpeningAFileKeepsItsRangeBesideTheTables)
{
    const struct
    {
        const char* name;
        QByteArray bytes;
        QStringList signalsSeen;
        int records;
        bool hasRange;
        double fileMin, fileMax, min, max;
    } cases[] = {
        // Each file after the ones before it, into the same data set (which holds 30 at first).
        {"a.lab",
         "2024-04-03,14:05:33,20.1,0.95,C\r\n2024-04-03,14:05:34,25.5,0.95,C\r\n",
         {"group 1", "loaded 1 1 2 20.1 25.5"},
         3,
         true,
         20.1,
         25.5,
         20.1,
         30},
        {"f.lab", "2024-04-04,08:00:00,95,0.9,F\r\n", {"group 2", "loaded 2 3 1 35 35"}, 4, true, 35, 35, 20.1, 35},
        // Lines but no reading: an empty group, the last file's range stays.
        {"nocomma.lab", "a\r\nb\r\n", {"group 3", "loaded 3 4 0 0 0"}, 4, true, 35, 35, 20.1, 35},
        // No line at all, or no file: nothing changes, nothing is announced.
        {"empty.lab", "", {}, 4, true, 35, 35, 20.1, 35},
        {"", "", {}, 4, true, 35, 35, 20.1, 35},
    };
    Append(30.0, 0);
    FLog.Take();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty name stands for a path that was never written.
        const QString path = *c.name ? File(c.name, c.bytes) : FDir.filePath("missing.lab");
        // f.lab holds 95 °F, which reads as (95-32)·5/9 = 35 °C in this Celsius set. nocomma.lab
        // makes a group with no rows, so the range of f.lab stays.
        const TLabFile::TOpenResult result = FData.Open(path, Cel);
        EXPECT_EQ(FLog.Take(), c.signalsSeen);
        // Group is -1 exactly when nothing was announced.
        EXPECT_EQ(result.Group >= 0, !c.signalsSeen.isEmpty());
        EXPECT_EQ(FData.RecordCount(), c.records);
        EXPECT_EQ(FData.HasFileRange(), c.hasRange);
        EXPECT_DOUBLE_EQ(FData.FileMin(), c.fileMin);
        EXPECT_DOUBLE_EQ(FData.FileMax(), c.fileMax);
        EXPECT_DOUBLE_EQ(FData.Min(), c.min);
        EXPECT_DOUBLE_EQ(FData.Max(), c.max);
    }
    EXPECT_EQ(FData.GroupCount(), 4);
    // Row 3 is the only record of f.lab, since neither later file added one.
    EXPECT_EQ(FData.Table().CurrentRow(), 3) << "the last file's last record is current";

    FData.Clear();
    EXPECT_EQ(FLog.Take(), QStringList({"cleared"}));
    EXPECT_TRUE(FData.IsEmpty());
    EXPECT_EQ(FData.GroupCount(), 0);
    EXPECT_FALSE(FData.HasFileRange());
    EXPECT_DOUBLE_EQ(FData.FileMin(), 0);
    EXPECT_DOUBLE_EQ(FData.FileMax(), 0);

    // A file opened in Fahrenheit: records, statistics and range in that unit.
    ASSERT_TRUE(FData.Open(File("c.lab", "2024-04-03,14:05:33,20,0.95,C\r\n"), Fah).Ok());
    // 20 °C is loaded as 20·1.8+32 = 68 °F, the unit the file was opened in.
    EXPECT_EQ(FLog.Take(), QStringList({"group 0", "loaded 0 0 1 68 68"}));
    EXPECT_EQ(FData.TempUnit(), Fah);
    EXPECT_DOUBLE_EQ(FData.FileMax(), 68);
    EXPECT_DOUBLE_EQ(FData.DisplayValue(0), 68);
}

TEST_F(DataSetTest, AReadingShowsOneValueInEveryView)
{
    // Unit texts wider than the unit's two bytes that begin with "℃" are kept as "℃": the
    // statistics, the chart (DisplayValue), the grid, export and report (the record's unit and
    // value) and the file saved from it all read that one unit.
    const struct
    {
        QString unit;
        TTempUnit tempUnit;
        double shown;
    } cases[] = {
        {QStringLiteral("℃ "), Cel, 77.5},
        {QStringLiteral("℃ "), Fah, 171.5},
        {QStringLiteral("℃℉"), Cel, 77.5},
        {QStringLiteral("℃F"), Fah, 171.5},
        {C, Cel, 77.5},
        {QStringLiteral("F "), Cel, 25.3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unit.toStdString() + " in " + std::to_string(Temperature::UnitCode(c.tempUnit)));
        TDataSet data;
        // 77.5 °C is 77.5·1.8+32 = 171.5 °F. "F " marks a Fahrenheit value, and (77.5-32)·5/9 =
        // 25.28 shows as 25.3.
        ASSERT_EQ(data.AppendReading(c.unit, "0.95", "2024-04-03", "14:05:33", 77.5, 0, c.tempUnit), 1);
        EXPECT_DOUBLE_EQ(data.DisplayValue(0), c.shown) << "the chart";
        EXPECT_DOUBLE_EQ(data.Min(), c.shown) << "the statistics";
        EXPECT_DOUBLE_EQ(data.Max(), c.shown);
        EXPECT_DOUBLE_EQ(data.Avg(), c.shown);
        EXPECT_DOUBLE_EQ(TMeasureTable::DisplayValue(data.Table().Unit(0), data.Table().MeaValue(0), c.tempUnit),
                         c.shown)
            << "the record as the grid, export and report show it";

        // The file saved from it reads back as the same reading.
        TMeasureTable reread;
        // The table encoded as .lab bytes and reread in the same display unit must give the shown
        // value.
        ASSERT_TRUE(TLabFile::OpenBytes(TLabFile::Encode(data.Table(), -1), reread, c.tempUnit).Ok());
        ASSERT_EQ(reread.RecordCount(), 1);
        EXPECT_DOUBLE_EQ(reread.MeaValue(0), c.shown) << "the saved file";
    }
}

TEST_F(DataSetTest, UnitChangeConvertsRecordsStatisticsAndTheFileRange)
{
    // With no records, ConvertAll returns false and sends nothing.
    EXPECT_FALSE(FData.ConvertAll(Fah)) << "empty: nothing to convert";
    EXPECT_TRUE(FLog.Take().isEmpty());

    Append(19.8, 0);
    Append(31.0, 0);
    ASSERT_TRUE(
        FData.Open(File("a.lab", "2024-04-03,14:05:33,20.1,0.95,C\r\n2024-04-03,14:05:34,30,0.95,C\r\n"), Cel).Ok());
    FLog.Take();

    // Going to Fahrenheit, 20.1 gives 68.18, shown as 68.2, 19.8 gives 67.64, shown as 67.6, and
    // 31 gives 87.8. Coming back, 68.2 gives 20.11, shown as 20.1, and 67.6 gives 19.78, shown as
    // 19.8, so the originals return.
    const struct
    {
        TTempUnit unit;
        bool converts;
        double fileMin, fileMax, min, max, first;
    } steps[] = {
        {Fah, true, 68.2, 86.0, 67.6, 87.8, 67.6},
        {Fah, false, 68.2, 86.0, 67.6, 87.8, 67.6},                          // already there
        {Cel, true, 20.1, 30.0, 19.8, 31.0, 19.8},                           // and back, one decimal each way
        {Temperature::UnitFromCode(7), false, 20.1, 30.0, 19.8, 31.0, 19.8}, // an unknown unit counts as Celsius
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(Temperature::UnitCode(s.unit));
        EXPECT_EQ(FData.ConvertAll(s.unit), s.converts);
        // unitChanged comes only from a conversion that changes something, and it carries the new
        // unit's code.
        EXPECT_EQ(FLog.Take(), s.converts ? QStringList{QStringLiteral("unit %1").arg(Temperature::UnitCode(s.unit))}
                                          : QStringList{});
        EXPECT_DOUBLE_EQ(FData.FileMin(), s.fileMin);
        EXPECT_DOUBLE_EQ(FData.FileMax(), s.fileMax);
        EXPECT_DOUBLE_EQ(FData.Min(), s.min);
        EXPECT_DOUBLE_EQ(FData.Max(), s.max);
        EXPECT_DOUBLE_EQ(FData.Table().MeaValue(0), s.first);
        EXPECT_DOUBLE_EQ(FData.DisplayValue(0), s.first);
        // Any unit other than Fahrenheit leaves the set in Celsius.
        EXPECT_EQ(FData.TempUnit(), s.unit == Fah ? Fah : Cel);
    }

    // Without a file there is no range to convert.
    FData.Clear();
    Append(20.0, 0);
    // 20 °C converts to 68 °F, while FileMin and FileMax read 0 because no file was opened.
    EXPECT_TRUE(FData.ConvertAll(Fah));
    EXPECT_FALSE(FData.HasFileRange());
    EXPECT_DOUBLE_EQ(FData.FileMin(), 0);
    EXPECT_DOUBLE_EQ(FData.FileMax(), 0);
    EXPECT_DOUBLE_EQ(FData.Max(), 68);
}

TEST_F(DataSetTest, AJournalOpensAsOneGroupOfItsCompleteLinesOnly)
{
    // Two readings, then the third cut off where the machine lost power: read as a file, the
    // cut line would become a reading of value 0.
    const QByteArray complete = "2026-12-17,10:00:01,21.5,0.95,C\r\n2026-12-17,10:00:03,22.5,0.95,C\r\n";
    // The journal's last line stops inside the time and has no line end.
    const QString journal = File("journal-20261217-100000-COM3.lab", complete + "2026-12-17,10:00:0");
    Append(30.0, 0);
    FLog.Take();

    // Only the complete lines are read, into new group 1 as rows 1 and 2.
    const TLabFile::TOpenResult result = FData.OpenJournal(journal, Cel);
    ASSERT_TRUE(result.Ok()) << result.ErrorText.toStdString();
    EXPECT_EQ(result.Records, 2);
    EXPECT_EQ(FLog.Take(), QStringList({"group 1", "loaded 1 1 2 21.5 22.5"}));
    ASSERT_EQ(FData.RecordCount(), 3);
    EXPECT_EQ(FData.Table().DataGroupIndex(2), 1);
    EXPECT_EQ(FData.Table().Time(2), QStringLiteral("10:00:03"));
    EXPECT_DOUBLE_EQ(FData.Min(), 21.5) << "no reading of 0 from the cut line";
    // The group keeps the path of the journal it came from.
    EXPECT_EQ(FData.GroupFileName(1), journal);
    EXPECT_TRUE(FData.HasFileRange());

    // A journal in Fahrenheit comes in the display unit.
    ASSERT_TRUE(FData.OpenJournal(File("f.lab", "2026-12-17,10:00:05,212,0.95,F\r\n"), Cel).Ok());
    // 212 °F is (212-32)·5/9 = 100 °C, the display unit asked for.
    EXPECT_DOUBLE_EQ(FData.Table().MeaValue(3), 100.0);
    FLog.Take();

    // Nothing complete, or no file at all: no group and no announcement.
    EXPECT_EQ(FData.OpenJournal(File("cut.lab", "2026-12-17,10:00:0"), Cel).Group, -1);
    EXPECT_EQ(FData.OpenJournal(FDir.filePath("missing.lab"), Cel).Group, -1);
    EXPECT_TRUE(FLog.Take().isEmpty());
    // Groups 0, 1 and 2 only, since the failed opens made none.
    EXPECT_EQ(FData.GroupCount(), 3);
}

} // namespace
