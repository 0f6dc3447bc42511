/*
 * Tests the thermometer's serial protocol: the command table, the parsing of "ATR" readings, "ATA"
 * settings and stored memory blocks, the framing of a receive buffer into complete replies, and
 * the display text of readings and emissivity. The helpers turn bytes and fixture files into
 * strings with one character per byte, which is the form every parser here takes. Frame runs
 * ProcessReceive once over a buffer and collects what it dispatched, so the framing tests compare
 * both the dispatched lists and what is left in the buffer. The tests that change the options put
 * back the values they change.
 */
#include "common/AppPaths.h"
#include "common/Notation.h"
#include "common/Temperature.h"
#include "device/core/ThermoProtocol.h"
#include "settings/core/Option.h"
#include "support/TestHelpers.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// One character per byte, as the serial link delivers them.
QString Bytes(std::initializer_list<int> codes)
{
    // Each int becomes one character with that code, so control characters and codes above 127 can
    // be placed in a segment; {1, 32, 52, 50, 0} gives five characters.
    QString s;
    for (int c : codes)
        s += QChar(c);
    return s;
}

QString Latin1(const char* text)
{
    return QString::fromLatin1(text);
}

QString Fixture(const char* name)
{
    // EXPECT rather than ASSERT: a missing fixture fails the test, and the function still returns,
    // with an empty string.
    QFile f(QStringLiteral(IRT_TEST_DATA_DIR "/protocol/") + name);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return QString::fromLatin1(f.readAll());
}

// Frames a buffer once and records what it dispatched.
struct TFramed
{
    // Filled in the order ProcessReceive dispatches, so the tests can compare whole lists.
    QList<ThermoProtocol::TAtrReading> Readings;
    QList<ThermoProtocol::TThermoSettings> Settings;
};

void Frame(QString& buffer, TFramed& out)
{
    // ProcessReceive changes the buffer in place: complete replies are taken out and dispatched,
    // and whatever may still be incomplete stays for the next call.
    ThermoProtocol::ProcessReceive(
        buffer, [&](const ThermoProtocol::TAtrReading& r) { out.Readings.append(r); },
        [&](const ThermoProtocol::TThermoSettings& settings) { out.Settings.append(settings); });
}

} // namespace

TEST(Protocol, CommandTableMapsEachNameToItself)
{
    const QMap<QString, QString>& table = ThermoProtocol::DeviceCommands();
    // Exactly six entries, each mapped to its own name; the lookup is case-sensitive.
    EXPECT_EQ(table.size(), 6);
    for (const char* name : {"ATQ", "ATA", "ATR", "ATU", "ATP", "ATS"})
        EXPECT_EQ(table.value(name), QString(name));
    EXPECT_FALSE(table.contains("atr")); // case-sensitive
}

TEST(Protocol, ParseAtrReadings)
{
    struct Case
    {
        QString segment;
        int emissivity;
        int value;
    };
    // The cases fit a value in the five characters after the name and an emissivity character
    // after it: "ATR  235" + QChar(195) reads "  235" as 235, and 195 is above 100, so it loses
    // 100 and gives 95. Codes below 10, codes that are still out of range after that, and a
    // missing character all give 10.
    const Case cases[] = {
        {Latin1("ATR  235_"), 95, 235},
        {Latin1("ATR:  12d"), 100, -12},            // ":" marks a negative value
        {Latin1("ATR  235") + QChar(195), 95, 235}, // codes above 100 lose 100
        {Latin1("ATR  235") + QChar(9), 10, 235},   // below 10: emissivity 10
        {Latin1("ATR  235") + QChar(201), 10, 235}, // 101: out of range
        {Latin1("ATR  abc_"), 95, 0},               // not an integer
        {Latin1("ATR     _"), 95, 0},               // empty
        {Latin1("ATR  -12_"), 95, -12},
        {Latin1("ATR$00FF_"), 95, 255},                            // hexadecimal as in ini values
        {Latin1("ATR") + Bytes({1, 32, 52, 50, 0}) + "_", 95, 42}, // control characters trimmed
        {Latin1("ATR: -12_"), 95, 12},                             // ":" negates a signed value
        {Latin1("ATR  2"), 10, 2},                                 // cut short: no emissivity character
        {Latin1("ATR"), 10, 0},
    };
    for (const Case& c : cases) {
        const ThermoProtocol::TAtrReading r = ThermoProtocol::ParseAtr(c.segment);
        EXPECT_EQ(r.Emissivity, c.emissivity) << c.segment.toStdString();
        EXPECT_EQ(r.Value, c.value) << c.segment.toStdString();
    }
}

TEST(Protocol, ParseAtaSettings)
{
    struct Case
    {
        QString segment;
        int mode, measureMode;
        std::optional<int> high, low, emissivity;
    };
    // After "ATA" come the mode digit, the measure-mode digit, two five-character alarm fields and
    // the emissivity character. Unlike "ATR", no range is checked here: 250 is stored as 150.
    const Case cases[] = {
        {Latin1("ATA93 1800 :200d"), 0, 3, 1800, -200, 100},                       // model 9 becomes 0
        {Latin1("ATA29     :  50_"), 2, 7, std::nullopt, -50, 95},                 // blank high alarm
        {Latin1("ATA4 1800 xyz  ") + QChar(250), 4, -16, 1800, std::nullopt, 150}, // stored as reported
        {Latin1("ATA12"), 1, 2, std::nullopt, std::nullopt, std::nullopt},         // cut short
        {Latin1("ATA"), 0, 0, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const ThermoProtocol::TThermoSettings s = ThermoProtocol::ParseAtaSettings(c.segment);
        EXPECT_EQ(s.MachineMode, c.mode) << c.segment.toStdString();
        EXPECT_EQ(s.MachineMeasureMode, c.measureMode) << c.segment.toStdString();
        EXPECT_EQ(s.MachineHighTempAlarm, c.high) << c.segment.toStdString();
        EXPECT_EQ(s.MachineLowTempAlarm, c.low) << c.segment.toStdString();
        EXPECT_EQ(s.MachineEmissivity, c.emissivity) << c.segment.toStdString();
    }
}

TEST(Protocol, ParseAtaStoresInTheOptionsItIsGiven)
{
    // The options object is shared by the tests, so the five machine fields read here are written
    // back at the end.
    TOption* option = TOption::Create();
    const int saved[] = {option->MachineMode(), option->MachineMeasureMode(), option->MachineHighTempAlarm(),
                         option->MachineLowTempAlarm(), option->MachineEmissivity()};
    option->SetMachineHighTempAlarm(555);
    option->SetMachineEmissivity(42);
    // The high alarm field is blank, so 555 stays; "d" gives emissivity 100.
    ThermoProtocol::ParseAta(Latin1("ATA31      :200d"), *option);
    EXPECT_EQ(option->MachineMode(), 3);
    EXPECT_EQ(option->MachineMeasureMode(), 1);
    EXPECT_EQ(option->MachineHighTempAlarm(), 555); // blank field: unchanged
    EXPECT_EQ(option->MachineLowTempAlarm(), -200);
    EXPECT_EQ(option->MachineEmissivity(), 100);
    // Fifteen characters and no emissivity character: the emissivity keeps the 100 set by the
    // previous call.
    ThermoProtocol::ParseAta(Latin1("ATA00 1000  100"), *option); // no emissivity character: unchanged
    EXPECT_EQ(option->MachineHighTempAlarm(), 1000);
    EXPECT_EQ(option->MachineLowTempAlarm(), 100);
    EXPECT_EQ(option->MachineEmissivity(), 100);
    option->SetMachineMode(saved[0]);
    option->SetMachineMeasureMode(saved[1]);
    option->SetMachineHighTempAlarm(saved[2]);
    option->SetMachineLowTempAlarm(saved[3]);
    option->SetMachineEmissivity(saved[4]);
}

// The framing hands the settings to its caller, who stores them: the protocol itself neither
// makes nor keeps an options object, so none can go stale behind its back.
TEST(Protocol, FramingHandsTheSettingsToTheCallerAndLeavesTheOptionsAlone)
{
    QTemporaryDir dir;
    // Points the configuration file into a temporary folder before an options object can be made.
    AppPaths::SetConfigFileOverride(dir.filePath("Config.ini"));
    TSingletonObject::ReleaseInstance<TOption>(); // e.g. the registry freeing everything
    // Each "ATA" is followed by a name, so both are complete; the trailing "ATR" has nothing
    // behind it and stays.
    QString buffer = Latin1("ATA11 1111 1111dATA22 2222 2222_ATR");
    QList<ThermoProtocol::TThermoSettings> settings;
    ThermoProtocol::ProcessReceive(buffer, {}, [&](const ThermoProtocol::TThermoSettings& s) { settings.append(s); });
    QString unhandled = Latin1("ATA33 3333 3333dATR");
    // Without a settings callback the "ATA" is framed and dropped; the check below shows that
    // framing does not create an options object.
    ThermoProtocol::ProcessReceive(unhandled, {});
    EXPECT_FALSE(TSingletonObject::HasInstance<TOption>());
    ASSERT_EQ(settings.size(), 2);
    // The dispatched settings equal those parsed from the segment alone, emissivity character
    // included.
    EXPECT_EQ(settings[1], ThermoProtocol::ParseAtaSettings(Latin1("ATA22 2222 2222_")));

    TOption* fresh = TOption::Create();
    // The caller stores the settings: mode 2, high alarm 2222, and "_" gives 95.
    ThermoProtocol::ApplyThermoSettings(settings[1], *fresh);
    EXPECT_EQ(fresh->MachineMode(), 2);
    EXPECT_EQ(fresh->MachineHighTempAlarm(), 2222);
    EXPECT_EQ(fresh->MachineEmissivity(), 95);
    fresh->SetTempUnit(TTempUnit::Fahrenheit);
    // 1000 tenths of a degree are 100.0 °C, which is 212.0 °F.
    EXPECT_EQ(ThermoProtocol::FormatReading(1000, fresh->TempUnit()).Text, "212.0");
    fresh->SetTempUnit(TTempUnit::Celsius);
    AppPaths::SetConfigFileOverride(QString());
}

TEST(Protocol, StoredRecordsOfAFullBlock)
{
    // Each line of the expected file holds "emissivity,value"; lines starting with "#" are
    // skipped.
    const QString block = Fixture("atp_full.bin");
    ASSERT_EQ(block.size(), 483);
    QList<ThermoProtocol::TAtrReading> expected;
    const QStringList lines = Fixture("atp_full.expected").split('\n', Qt::SkipEmptyParts);
    for (const QString& line : lines)
        if (!line.startsWith('#'))
            expected.append({line.section(',', 0, 0).toInt(), line.section(',', 1, 1).toInt()});
    ASSERT_EQ(expected.size(), 80);
    EXPECT_EQ(ThermoProtocol::ParseStoredRecords(block), expected);

    struct Case
    {
        int length;
        int pairs;
    };
    // The counts fit a three-character head followed by six-character records: 3 + 80 × 6 = 483,
    // and 3 + 6 = 9 gives one record while 8 gives none. At 488 the trailing "  777" has no
    // emissivity character and does not count; at 490 it does.
    for (const Case& c :
         {Case{483, 80}, Case{490, 81}, Case{488, 80}, Case{9, 1}, Case{8, 0}, Case{3, 0}, Case{0, 0}}) {
        const QString cut = (block + Latin1("  777_xyz")).left(c.length);
        EXPECT_EQ(ThermoProtocol::ParseStoredRecords(cut).size(), c.pairs) << c.length;
    }
    // The 81st record is made of the trailing text.
    EXPECT_EQ(ThermoProtocol::ParseStoredRecords(block + Latin1("  777_")).last(),
              (ThermoProtocol::TAtrReading{95, 777}));
}

TEST(Protocol, FramingOfTheReceiveBuffer)
{
    struct Case
    {
        QString in;
        QList<ThermoProtocol::TAtrReading> readings;
        int ataSegments;
        QString rest;
    };
    // A reply counts as complete only once another name follows it. Text before a name is dropped,
    // a trailing "A" or "AT" is kept because a name may be starting, and in "ATATR" the first "AT"
    // is skipped. Replies other than "ATR" and "ATA" are framed but not dispatched.
    const Case cases[] = {
        {Latin1("ATR  235_"), {}, 0, Latin1("ATR  235_")}, // no name follows yet
        {Latin1("ATR  235_ATA93 1"), {{95, 235}}, 0, Latin1("ATA93 1")},
        {Latin1("AT"), {}, 0, Latin1("AT")},                 // too short to decide
        {Latin1("xxxx"), {}, 0, QString()},                  // no name: dropped
        {Latin1("xxATR  100_"), {}, 0, Latin1("ATR  100_")}, // text before a name: dropped
        {Latin1("ATA93 1800 :200dATR"), {}, 1, Latin1("ATR")},
        {Latin1("ATATR  235_ATQ"), {{95, 235}}, 0, Latin1("ATQ")}, // overlapping names
        {Latin1("ATQATUATSATPATR"), {}, 0, Latin1("ATR")},         // other replies are ignored
        {Latin1("ATR    1_ATR    2_ATR    3_AT"), {{95, 1}, {95, 2}}, 0, Latin1("ATR    3_AT")},
        {Latin1("noiseAT"), {}, 0, Latin1("AT")}, // a name may be starting
        {Latin1("noiseA"), {}, 0, Latin1("A")},
    };
    for (const Case& c : cases) {
        QString buffer = c.in;
        TFramed out;
        Frame(buffer, out);
        EXPECT_EQ(out.Readings, c.readings) << c.in.toStdString();
        EXPECT_EQ(out.Settings.size(), c.ataSegments) << c.in.toStdString();
        EXPECT_EQ(buffer, c.rest) << c.in.toStdString();
    }
}

TEST(Protocol, FramingIsTheSameInAnyChunking)
{
    const QString stream = Fixture("live_stream.bin");
    const QList<ThermoProtocol::TAtrReading> expected{{95, 235}, {100, -12}, {95, 42}, {10, 0}};
    // Chunks of 1 split every name across calls; each chunk size has to give the same readings,
    // settings and rest.
    for (int chunk : {1, 2, 3, 5, 7, 1000}) {
        QString buffer;
        TFramed out;
        for (qsizetype i = 0; i < stream.size(); i += chunk) {
            buffer += stream.mid(i, chunk);
            Frame(buffer, out);
        }
        EXPECT_EQ(out.Readings, expected) << "chunk " << chunk;
        EXPECT_EQ(out.Settings,
                  QList<ThermoProtocol::TThermoSettings>{ThermoProtocol::ParseAtaSettings(Latin1("ATA93 1800 :200d"))})
            << "chunk " << chunk;
        ASSERT_EQ(out.Settings.size(), 1);
        EXPECT_EQ(out.Settings[0].MachineHighTempAlarm, 1800);
        EXPECT_EQ(out.Settings[0].MachineLowTempAlarm, -200);
        // The last reply has no name behind it, so it stays in the buffer.
        EXPECT_EQ(buffer, Latin1("ATS")) << "chunk " << chunk;
    }
}

TEST(Protocol, EndlessReplyKeepsTheBufferBounded)
{
    QString buffer = Latin1("ATR  235_");
    TFramed out;
    const QString noise(997, QChar('x'));
    // 200 chunks of 997 characters follow a reply with no name behind it. The buffer has to stay
    // within MaxPendingReplyLength, and the reading held in it is dropped, never dispatched.
    for (int i = 0; i < 200; ++i) {
        buffer += noise;
        Frame(buffer, out);
        ASSERT_LE(buffer.size(), ThermoProtocol::MaxPendingReplyLength) << "after " << i + 1 << " chunks";
    }
    EXPECT_TRUE(out.Readings.isEmpty());
    // A name cut in two at the moment the garbage is dropped still frames the next reply.
    buffer += noise + Latin1("AT");
    Frame(buffer, out);
    buffer += Latin1("R  300_ATQ");
    Frame(buffer, out);
    EXPECT_EQ(out.Readings, (QList<ThermoProtocol::TAtrReading>{{95, 300}}));
    EXPECT_EQ(buffer, Latin1("ATQ"));
    // A full memory block seen while measuring is a long but legal reply: it is kept whole.
    buffer = Fixture("atp_full.bin");
    Frame(buffer, out);
    EXPECT_EQ(buffer.size(), 483);
}

TEST(Protocol, FormatReadingInBothUnits)
{
    SeparatorGuard guard;
    struct Case
    {
        int raw;
        int unit;
        const char* text;
        double value;
    };
    // Raw values are tenths of a degree Celsius; unit code 0 is Celsius and 1 is Fahrenheit. The
    // expected text is the same under every separator pair, so readings always use "." and no
    // group separator. For example, 1 tenth is 0.1 °C, which is 32.18 °F and shows as "32.2".
    const Case cases[] = {
        {235, 0, "23.5", 23.5},
        {-40, 0, "-4.0", -4.0},
        {12000, 0, "1200.0", 1200.0},
        {0, 0, "0.0", 0.0},
        {-5, 0, "-0.5", -0.5},
        {1000, 1, "212.0", 212.0},
        {365, 1, "97.7", 97.7},
        {-400, 1, "-40.0", -40.0},
        {1, 1, "32.2", 32.2}, // 32.18 rounded
        // The extremes of the field keep one decimal and never turn into exponent notation.
        {2147483647, 0, "214748364.7", 214748364.7},
        {-2147483647 - 1, 0, "-214748364.8", -214748364.8},
        {2147483647, 1, "386547088.5", 386547088.5},
        {-2147483647 - 1, 1, "-386547024.6", -386547024.6},
        {1000000000, 0, "100000000.0", 1e8},
        {1, 0, "0.1", 0.1},
    };
    const char* separators[][2] = {{".", ","}, {",", "."}, {",", " "}};
    for (const auto& sep : separators) {
        Notation::SetSeparators(sep[0], sep[1]);
        for (const Case& c : cases) {
            const ThermoProtocol::TFormattedReading r = ThermoProtocol::FormatReading(
                c.raw, Temperature::UnitFromCode(c.unit));
            EXPECT_EQ(r.Text, QString(c.text)) << c.raw << " unit " << c.unit << " sep " << sep[0];
            EXPECT_DOUBLE_EQ(r.Value, c.value) << c.raw << " unit " << c.unit << " sep " << sep[0];
        }
    }
    // A form passes the options' unit.
    TOption* option = TOption::Create();
    const TTempUnit unit = option->TempUnit();
    option->SetTempUnit(TTempUnit::Fahrenheit);
    EXPECT_EQ(ThermoProtocol::FormatReading(1000, option->TempUnit()).Text, "212.0");
    option->SetTempUnit(TTempUnit::Celsius);
    EXPECT_EQ(ThermoProtocol::FormatReading(1000, option->TempUnit()).Text, "100.0");
    option->SetTempUnit(unit);
}

TEST(Protocol, FormatEmissivityWithTheUsersSeparator)
{
    SeparatorGuard guard;
    struct Case
    {
        const char* decimal;
        int e;
        const char* text;
    };
    // Emissivity is given in hundredths and shown with the user's decimal separator; trailing
    // zeros are dropped, so 100 shows as "1" and 10 as "0.1".
    const Case cases[] = {{".", 95, "0.95"}, {".", 100, "1"}, {".", 10, "0.1"}, {",", 95, "0,95"}, {",", 7, "0,07"}};
    for (const Case& c : cases) {
        Notation::SetSeparators(c.decimal, ".");
        EXPECT_EQ(ThermoProtocol::FormatEmissivity(c.e), QString(c.text)) << c.e;
    }
}
