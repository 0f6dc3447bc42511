#include "data/core/LabFile.h"
#include "publish/core/MqttCollector.h"
#include "support/TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <functional>

using MqttLayout::TReadingMessage;
using TOutcome = TCollectorStore::TOutcome;

namespace {

TReadingMessage Reading(const char* run, qint64 seq, const QDateTime& at, double value,
                        TTempUnit unit = TTempUnit::Celsius)
{
    TReadingMessage m;
    m.Run = QString::fromUtf8(run);
    m.Seq = seq;
    m.At = at;
    m.Value = value;
    m.Unit = unit;
    m.Emissivity = 0.95;
    return m;
}

QDateTime At(int day, int h, int m, int s, int offsetHours = 1)
{
    return QDateTime(QDate(2026, 12, day), QTime(h, m, s, 250), QTimeZone(offsetHours * 3600));
}

// The records of a .lab file as the program reads them: "date time value unit" a line.
QStringList Lines(const QString& file, TTempUnit unit = TTempUnit::Celsius)
{
    TMeasureTable table;
    const TLabFile::TOpenResult r = TLabFile::Open(file, table, unit);
    QStringList lines;
    if (!r.Ok())
        return {QStringLiteral("error: ") + r.ErrorText};
    for (int i = 0; i < table.RecordCount(); ++i) {
        const TMeasureRecord rec = table.Record(i);
        lines << QStringLiteral("%1 %2 %3 %4 %5")
                     .arg(rec.Date, rec.Time, TMeasureTable::FormatStandard(rec.MeaValue), rec.Unit, rec.Ems);
    }
    return lines;
}

void AppendBytes(const QString& file, const QByteArray& bytes)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::Append));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

} // namespace

TEST(CollectorStore, EachStationLabelDayAndUnitHasItsFileInOrder)
{
    QTemporaryDir dir;
    TCollectorStore store(dir.path());
    struct Case
    {
        const char* station;
        const char* label;
        TReadingMessage reading;
        const char* file; // under the folder
    };
    const Case cases[] = {
        {"bakery", "COM3 Oven", Reading("r1", 1, At(17, 23, 59, 58), 180.5), "bakery/COM3 Oven/2026-12-17_C.lab"},
        {"bakery", "COM3 Oven", Reading("r1", 2, At(18, 0, 0, 1), 181), "bakery/COM3 Oven/2026-12-18_C.lab"},
        {"bakery", "COM4", Reading("r9", 1, At(17, 10, 0, 0), 21.25), "bakery/COM4/2026-12-17_C.lab"},
        // The station's own clock decides the day, whatever the zone.
        {"bakery", "COM3 Oven", Reading("r1", 3, At(17, 23, 30, 0, -5), 182), "bakery/COM3 Oven/2026-12-17_C.lab"},
        // Switched to Fahrenheit in the middle of the day: a file of its own.
        {"bakery", "COM3 Oven", Reading("r1", 4, At(17, 23, 31, 0), 360.5, TTempUnit::Fahrenheit),
         "bakery/COM3 Oven/2026-12-17_F.lab"},
        // Names that cannot be folders as they are.
        {"..", "a:b*c", Reading("r2", 1, At(17, 9, 0, 0), -12.5), "_./a_b_c/2026-12-17_C.lab"},
        {"烤箱", "", Reading("r3", 1, At(17, 9, 0, 0), 0), "烤箱/_/2026-12-17_C.lab"},
    };
    for (const Case& c : cases) {
        const TCollectorStore::TResult r = store.Add(QString::fromUtf8(c.station), QString::fromUtf8(c.label),
                                                     c.reading);
        EXPECT_EQ(r.Outcome, TOutcome::Written) << c.file << " " << r.Error.toStdString();
        EXPECT_EQ(r.File, QDir(dir.path()).filePath(QString::fromUtf8(c.file)));
    }
    store.Close();
    EXPECT_EQ(Lines(dir.filePath("bakery/COM3 Oven/2026-12-17_C.lab")),
              (QStringList{"2026-12-17 23:59:58 180.5 ℃ 0.95", "2026-12-17 23:30:00 182 ℃ 0.95"}));
    EXPECT_EQ(Lines(dir.filePath("bakery/COM3 Oven/2026-12-17_F.lab"), TTempUnit::Fahrenheit),
              (QStringList{"2026-12-17 23:31:00 360.5 ℉ 0.95"}));
    EXPECT_EQ(Lines(dir.filePath("_./a_b_c/2026-12-17_C.lab")), (QStringList{"2026-12-17 09:00:00 -12.5 ℃ 0.95"}));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty()) << "nothing lands beside the station folders";
}

TEST(CollectorStore, ReadingSeenBeforeIsDroppedAlsoAfterARestart)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("st/COM1/2026-12-17_C.lab");
    {
        TCollectorStore store(dir.path());
        for (int seq : {1, 2, 3, 2, 1})
            store.Add("st", "COM1", Reading("run-a", seq, At(17, 10, 0, seq), 20 + seq));
        // Out of order and another run with the same numbers: all new.
        EXPECT_EQ(store.Add("st", "COM1", Reading("run-a", 5, At(17, 10, 0, 5), 25)).Outcome, TOutcome::Written);
        EXPECT_EQ(store.Add("st", "COM1", Reading("run-a", 4, At(17, 10, 0, 4), 24)).Outcome, TOutcome::Written);
        EXPECT_EQ(store.Add("st", "COM1", Reading("run b/é", 1, At(17, 11, 0, 1), 30)).Outcome, TOutcome::Written);
        EXPECT_EQ(store.Add("st", "COM1", Reading("run-a", 4, At(17, 10, 0, 4), 24)).Outcome, TOutcome::Duplicate);
    }
    TCollectorStore again(dir.path());
    for (int seq : {1, 3, 4, 5})
        EXPECT_EQ(again.Add("st", "COM1", Reading("run-a", seq, At(17, 10, 0, seq), 20 + seq)).Outcome,
                  TOutcome::Duplicate)
            << seq;
    EXPECT_EQ(again.Add("st", "COM1", Reading("run b/é", 1, At(17, 11, 0, 1), 30)).Outcome, TOutcome::Duplicate);
    EXPECT_EQ(again.Add("st", "COM1", Reading("run-a", 6, At(17, 10, 0, 6), 26)).Outcome, TOutcome::Written);
    EXPECT_TRUE(again.TakeNotes().isEmpty());
    again.Close();
    EXPECT_EQ(Lines(file), (QStringList{"2026-12-17 10:00:01 21 ℃ 0.95", "2026-12-17 10:00:02 22 ℃ 0.95",
                                        "2026-12-17 10:00:03 23 ℃ 0.95", "2026-12-17 10:00:05 25 ℃ 0.95",
                                        "2026-12-17 10:00:04 24 ℃ 0.95", "2026-12-17 11:00:01 30 ℃ 0.95",
                                        "2026-12-17 10:00:06 26 ℃ 0.95"}));
}

// What a kill or a crash can leave behind, and what the next start makes of it.
TEST(CollectorStore, SeenFileAndLabFileReconciledOnOpen)
{
    struct Case
    {
        const char* what;
        std::function<void(const QString& lab)> damage;
        int seqAgain;     // arrives once more after the restart
        TOutcome outcome; // what becomes of it
        int lines;        // readings in the file at the end
        const char* note; // words of the note the restart gives, or "" for none
    };
    const Case cases[] = {
        {"killed between the name and the line", [](const QString& lab) { AppendBytes(lab + ".seen", "4\n"); }, 4,
         TOutcome::Written, 4, "1 reading(s) named"},
        {"killed while writing the name", [](const QString& lab) { AppendBytes(lab + ".seen", "4"); }, 4,
         TOutcome::Written, 4, ""},
        {"killed while writing the line",
         [](const QString& lab) {
             AppendBytes(lab + ".seen", "4\n");
             AppendBytes(lab, "2026-12-17,10:0");
         },
         4, TOutcome::Written, 4, "1 reading(s) named"},
        {".seen removed", [](const QString& lab) { QFile::remove(lab + ".seen"); }, 4, TOutcome::Written, 4,
         "has no 2026-12-17_C.lab.seen beside it"},
        {".seen removed, old reading again", [](const QString& lab) { QFile::remove(lab + ".seen"); }, 2,
         TOutcome::Written, 4, "has no"},
        {".seen garbled", [](const QString& lab) { writeBytes(lab + ".seen", "base 0\nnonsense\n"); }, 3,
         TOutcome::Written, 4, "line 2 is not understood"},
        {"line lost from the .lab (its .seen name stays)",
         [](const QString& lab) {
             QByteArray bytes = readBytes(lab);
             bytes.chop(1);
             bytes.truncate(bytes.lastIndexOf('\n') + 1);
             writeBytes(lab, bytes);
         },
         3, TOutcome::Written, 3, "never reached"},
        {"nothing wrong", [](const QString&) {}, 3, TOutcome::Duplicate, 3, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString lab = dir.filePath("st/COM1/2026-12-17_C.lab");
        {
            TCollectorStore store(dir.path());
            for (int seq = 1; seq <= 3; ++seq)
                ASSERT_EQ(store.Add("st", "COM1", Reading("r", seq, At(17, 10, 0, seq), seq)).Outcome,
                          TOutcome::Written);
        }
        c.damage(lab);
        TCollectorStore store(dir.path());
        EXPECT_EQ(store.Add("st", "COM1", Reading("r", c.seqAgain, At(17, 10, 0, c.seqAgain), c.seqAgain)).Outcome,
                  c.outcome);
        // Whatever happened, a reading written now is known from now on.
        EXPECT_EQ(store.Add("st", "COM1", Reading("r", c.seqAgain, At(17, 10, 0, c.seqAgain), c.seqAgain)).Outcome,
                  TOutcome::Duplicate);
        const QString notes = store.TakeNotes().join('\n');
        if (*c.note)
            EXPECT_TRUE(notes.contains(QString::fromUtf8(c.note))) << notes.toStdString();
        else
            EXPECT_TRUE(notes.isEmpty()) << notes.toStdString();
        store.Close();
        const QStringList lines = Lines(lab);
        // A line cut off by the kill stays as the program reads it, beside the readings.
        EXPECT_EQ(lines.filter("10:00:0").size(), c.lines) << lines.join('\n').toStdString();
        // And the next start finds the two files in agreement.
        TCollectorStore third(dir.path());
        EXPECT_EQ(third.Add("st", "COM1", Reading("r", c.seqAgain, At(17, 10, 0, c.seqAgain), 0)).Outcome,
                  TOutcome::Duplicate);
        EXPECT_TRUE(third.TakeNotes().isEmpty());
    }
}

TEST(CollectorStore, ReadingThatCannotBeAThermometersIsRefused)
{
    QTemporaryDir dir;
    TCollectorStore store(dir.path());
    TReadingMessage bad = Reading("r", 1, At(17, 10, 0, 0), 20);
    bad.Emissivity = 0;
    EXPECT_EQ(store.Add("st", "COM1", bad).Outcome, TOutcome::Refused);
    bad = Reading(std::string(300, 'x').c_str(), 1, At(17, 10, 0, 0), 20);
    EXPECT_EQ(store.Add("st", "COM1", bad).Outcome, TOutcome::Refused);
    EXPECT_FALSE(QDir(dir.filePath("st")).exists());
}

TEST(CollectSource, AddressesAndTopicsOfTheLayout)
{
    struct Case
    {
        const char* url;
        const char* host; // nullptr: refused
        int port;
        bool tls;
        const char* filter;
    };
    const Case cases[] = {
        {"mqtt://broker/irthermo/#", "broker", 1883, false, "irthermo/#"},
        {"mqtts://broker.example:9883/site/+/#", "broker.example", 9883, true, "site/+/#"},
        {"mqtts://broker", "broker", 8883, true, "#"},
        {"MQTT://[::1]:1884/", "::1", 1884, false, "#"},
        {"mqtt://user:secret@broker/#", nullptr, 0, false, ""},
        {"http://broker/#", nullptr, 0, false, ""},
        {"mqtt://broker:0/#", nullptr, 0, false, ""},
        {"mqtt://broker:x/#", nullptr, 0, false, ""},
        {"mqtt://:1883/#", nullptr, 0, false, ""},
        {"mqtt://broker/a/#/b", nullptr, 0, false, ""},
        {"mqtt://broker/a+/#", nullptr, 0, false, ""},
    };
    for (const Case& c : cases) {
        TCollectSource source;
        QString error;
        const bool ok = ParseCollectSource(QString::fromUtf8(c.url), source, error);
        EXPECT_EQ(ok, c.host != nullptr) << c.url << " " << error.toStdString();
        if (!ok || !c.host) {
            EXPECT_FALSE(error.isEmpty()) << c.url;
            continue;
        }
        EXPECT_EQ(source.Broker.Host, QString::fromUtf8(c.host)) << c.url;
        EXPECT_EQ(source.Broker.Port, c.port) << c.url;
        EXPECT_EQ(source.Broker.Tls, c.tls) << c.url;
        EXPECT_EQ(source.Filter, QString::fromUtf8(c.filter)) << c.url;
    }
    TCollectSource source;
    QString error;
    ASSERT_TRUE(ParseCollectSource("mqtt://b/irthermo/#", source, error));
    struct Topic
    {
        const char* topic;
        bool accepted;
    };
    const Topic topics[] = {
        {"irthermo/bakery/COM3/reading", true},   {"irthermo/bakery/COM3/alarm", true},
        {"irthermo/a/b/bakery/COM3/note", true},  {"irthermo/COM3/reading", false},
        {"irthermo/bakery/COM3/humidity", false}, {"irthermo/bakery/COM3/reading/x", false},
    };
    for (const Topic& t : topics) {
        MqttLayout::TTopic parts;
        EXPECT_EQ(source.Accepts(QString::fromUtf8(t.topic), parts), t.accepted) << t.topic;
    }
}

// More thermometers than files kept open: each file is closed and opened again in turn, and still
// knows what it holds.
TEST(CollectorStore, FilesClosedForOthersStillKnowTheirReadings)
{
    QTemporaryDir dir;
    TCollectorStore store(dir.path(), 2);
    const QStringList labels{"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K"};
    for (int round = 1; round <= 3; ++round)
        for (const QString& label : labels) {
            // Each reading twice, the second after all the other files had their turn.
            EXPECT_EQ(store.Add("st", label, Reading("r", round, At(17, 10, 0, round), round)).Outcome,
                      TOutcome::Written);
            if (round > 1) {
                EXPECT_EQ(store.Add("st", label, Reading("r", round - 1, At(17, 10, 0, round - 1), 0)).Outcome,
                          TOutcome::Duplicate)
                    << label.toStdString() << round;
            }
        }
    EXPECT_TRUE(store.TakeNotes().isEmpty());
    store.Close();
    for (const QString& label : labels)
        EXPECT_EQ(Lines(dir.filePath("st/" + label + "/2026-12-17_C.lab")).size(), 3) << label.toStdString();
}
