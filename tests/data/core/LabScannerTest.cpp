#include "data/core/LabScanner.h"

#include <QByteArray>
#include <QList>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace LabScan;

namespace {

// A line as the scanner hands it over, in plain values.
struct TSeen
{
    QByteArray Text;
    int Commas = 0;
    bool Open = false;
    QList<QByteArray> Fields; // the five fields, trimmed
    bool operator==(const TSeen&) const = default;
};

void PrintTo(const TSeen& s, std::ostream* os)
{
    *os << '"' << s.Text.toStdString() << "\" commas " << s.Commas << (s.Open ? " open" : "");
}

QByteArray Bytes(TSpan s)
{
    return QByteArray(s.b, s.size());
}

TSeen Seen(const TLine& line)
{
    TSeen s{QByteArray(line.b, line.e - line.b), line.Commas, line.Open, {}};
    for (int i = 0; i < ReadingFields; ++i)
        s.Fields << Bytes(line.Field(i));
    return s;
}

std::vector<TSeen> Scan(const QByteArray& text)
{
    std::vector<TSeen> out;
    ScanLines(text.constData(), text.constData() + text.size(), true, [&](const TLine& line) {
        out.push_back(Seen(line));
        return true;
    });
    return out;
}

QByteArray Trimmed(QByteArray b)
{
    while (!b.isEmpty() && static_cast<unsigned char>(b.front()) <= 0x20)
        b.remove(0, 1);
    while (!b.isEmpty() && static_cast<unsigned char>(b.back()) <= 0x20)
        b.chop(1);
    return b;
}

// The rules written out byte by byte, the slow way: lines end at CR LF, CR or LF; fields are
// the text between commas, the fifth up to the fifth comma.
std::vector<TSeen> Reference(const QByteArray& text)
{
    std::vector<TSeen> out;
    qsizetype p = 0;
    while (p < text.size()) {
        qsizetype q = p;
        while (q < text.size() && text[q] != '\r' && text[q] != '\n')
            ++q;
        TSeen s;
        s.Text = text.mid(p, q - p);
        s.Open = q == text.size();
        const QList<QByteArray> parts = s.Text.split(',');
        s.Commas = int(std::min<qsizetype>(parts.size() - 1, ReadingFields));
        for (int i = 0; i < ReadingFields; ++i)
            s.Fields << (i < parts.size() ? Trimmed(parts[i]) : QByteArray());
        out.push_back(s);
        if (q + 1 < text.size() && text[q] == '\r' && text[q + 1] == '\n')
            q += 2;
        else if (q < text.size())
            ++q;
        p = q;
    }
    return out;
}

TEST(LabScanner, LinesEndAtCrLfCrAndLfAndTheLastMayBeOpen)
{
    const std::vector<TSeen> lines = Scan("a,b\r\nc\rd,e,f\n\n g , h ");
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].Text, "a,b");
    EXPECT_EQ(lines[1].Text, "c");
    EXPECT_EQ(lines[2].Text, "d,e,f");
    EXPECT_EQ(lines[3].Text, "");
    EXPECT_EQ(lines[4].Text, " g , h ");
    EXPECT_FALSE(lines[3].Open);
    EXPECT_TRUE(lines[4].Open);
    EXPECT_EQ(lines[4].Fields, (QList<QByteArray>{"g", "h", "", "", ""}));
    EXPECT_EQ(Scan("a,b\r\n").size(), 1u); // a final line end makes no extra line
    EXPECT_TRUE(Scan("").empty());
}

// Lines of every length around the 64 bytes the scanner looks at together, with the commas
// and line ends anywhere: what it finds is what the rules say, field by field.
TEST(LabScanner, AgreesWithTheRulesByteForByte)
{
    QRandomGenerator rng(20261217);
    const char alphabet[] = {'1', '.', ',', ' ', '\t', '\r', '\n', 'F', '\xA8', '\0', '-'};
    for (int round = 0; round < 3000; ++round) {
        QByteArray text;
        const int size = int(rng.bounded(300));
        for (int i = 0; i < size; ++i) {
            // Mostly text, so that long lines come up too.
            const quint32 r = rng.bounded(100);
            text += r < 70 ? char('a' + r % 26) : alphabet[r % sizeof alphabet];
        }
        EXPECT_EQ(Scan(text), Reference(text)) << text.toStdString();
        EXPECT_EQ(CountLines(text.constData(), text.constData() + text.size()), qint64(Reference(text).size()));
    }
}

TEST(LabScanner, StopsWhenTheCallerAsks)
{
    const QByteArray text = "1\n2\n3\n";
    int calls = 0;
    ScanLines(text.constData(), text.constData() + text.size(), true, [&](const TLine&) { return ++calls < 2; });
    EXPECT_EQ(calls, 2);
}

TEST(LabScanner, APartThatEndsAfterALineEndLeavesNothingOpen)
{
    const QByteArray text = "a,1\nb,2\nc,3"; // the part ends after "b,2\n"
    std::vector<QByteArray> seen;
    ScanLines(text.constData(), text.constData() + 8, false, [&](const TLine& line) {
        seen.push_back(QByteArray(line.b, line.e - line.b));
        EXPECT_FALSE(line.Open);
        return true;
    });
    EXPECT_EQ(seen, (std::vector<QByteArray>{"a,1", "b,2"}));
}

TEST(LabScanner, RawFieldsKeepBlanksBetweenCommasButNotAroundTheLine)
{
    // A NUL inside a field makes it no plain text; one around the line is trimmed away.
    const QByteArray text(" a ,\tb\t, c \0", 13);
    const TLine line = SplitLine(TSpan{text.constData(), text.constData() + text.size()});
    EXPECT_EQ(line.FieldCount(), 3);
    EXPECT_EQ(Bytes(line.RawField(0)), "a ");
    EXPECT_EQ(Bytes(line.RawField(1)), "\tb\t");
    EXPECT_EQ(Bytes(line.RawField(2)), " c");
    EXPECT_EQ(Bytes(line.RawField(3)), "");
    EXPECT_EQ(Bytes(line.Field(1)), "b");
    EXPECT_TRUE(Plain(line.RawField(2)));

    const QByteArray nul("x\0 ,y", 6);
    const TLine withNul = SplitLine(TSpan{nul.constData(), nul.constData() + nul.size()});
    EXPECT_FALSE(Plain(withNul.RawField(0)));
    EXPECT_EQ(Bytes(withNul.Field(0)), "x");

    // Without a comma, or blank: a line to skip; five fields at most, the fifth up to a sixth.
    const QByteArray blank = "  abc  ";
    EXPECT_EQ(SplitLine(TSpan{blank.constData(), blank.constData() + blank.size()}).FieldCount(), 0);
    const QByteArray many = "1,2,3,4,5,6,7";
    const TLine six = SplitLine(TSpan{many.constData(), many.constData() + many.size()});
    EXPECT_EQ(six.FieldCount(), 5);
    EXPECT_EQ(Bytes(six.Field(4)), "5");
}

struct TNumberCase
{
    const char* text;
    double value;
    int tenths; // -1: no tenths code
};

TEST(LabScanner, NumbersInStandardFormAndTheirTenthsCodes)
{
    const TNumberCase cases[] = {
        {"25.3", 25.3, 253},
        {"-3.5", -3.5, 35 + NegativeTenths},
        {"-0.0", -0.0, NegativeTenths},
        {"1638.3", 1638.3, 16383},
        {"1638.4", 1638.4, -1},
        {"+2.5", 2.5, 25},
        {"100", 100.0, -1},
        {"100.00", 100.0, -1},
        {".5", 0.5, 5},
        {"5.", 5.0, -1},
        {"1e3", 1000.0, -1},
        {"2.5E-1", 0.25, -1},
        {"0.1234567890123456789", 0.1234567890123456789, -1},
        {"1e", 0.0, -1},
        {"abc", 0.0, -1},
        {"inf", 0.0, -1},
        {"nan", 0.0, -1},
        {"1e999", 0.0, -1},
        {"1,5", 0.0, -1},
        {"", 0.0, -1},
        {"-", 0.0, -1},
        {".", 0.0, -1},
    };
    for (const TNumberCase& c : cases) {
        const QByteArray b(c.text);
        int tenths = 12345;
        const double v = ParseNumber(TSpan{b.constData(), b.constData() + b.size()}, tenths);
        EXPECT_EQ(v, c.value) << c.text;
        EXPECT_EQ(std::signbit(v), std::signbit(c.value)) << c.text;
        EXPECT_EQ(tenths, c.tenths) << c.text;
    }
}

struct TUnitCase
{
    const char* field;
    TTempUnit legacy; // in a file of the legacy code page
    TTempUnit utf8;   // in a UTF-8 file
};

TEST(LabScanner, TheUnitFieldNamesFahrenheitAsTheFileEncodesIt)
{
    constexpr TTempUnit C = TTempUnit::Celsius;
    constexpr TTempUnit F = TTempUnit::Fahrenheit;
    const TUnitCase cases[] = {
        {"F", F, F}, {"f", F, F},  {"\xA8\x48", F, C}, {"\xE2\x84\x89", C, F}, {"\xA1\xE6", C, C},
        {"C", C, C}, {"FF", C, C}, {"", C, C},         {"\xE2\x84\x83", C, C}, {"\xA8", C, C},
    };
    for (const TUnitCase& c : cases) {
        const QByteArray b(c.field);
        const TSpan s{b.constData(), b.constData() + b.size()};
        EXPECT_EQ(UnitOf(s, TTextMode::Legacy), c.legacy) << c.field;
        EXPECT_EQ(UnitOf(s, TTextMode::Utf8), c.utf8) << c.field;
    }
}

} // namespace
