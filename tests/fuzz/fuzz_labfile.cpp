// Feeds arbitrary bytes to the .lab reader and checks the round trip: the records read, written
// and read again are the records read first (values compared as the file writes them), the
// second writing gives the very bytes of the first, and no value is ever non-finite. The first
// byte chooses the display unit and the user's number notation; the rest is the file. The
// lines the scanner hands over are the lines the reader counts.
#include "common/Notation.h"
#include "data/core/LabFile.h"
#include "data/core/LabScanner.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void Fail(const char* what, int row)
{
    std::fprintf(stderr, "fuzz_labfile: %s (row %d)\n", what, row);
    std::abort();
}

bool SameRecord(const TMeasureRecord& a, const TMeasureRecord& b)
{
    return a.RecNo == b.RecNo && a.Unit == b.Unit && a.Ems == b.Ems && a.Time == b.Time && a.Date == b.Date
           && a.DataGroupIndex == b.DataGroupIndex
           && TMeasureTable::FormatStandard(a.MeaValue) == TMeasureTable::FormatStandard(b.MeaValue);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const int tempUnit = (data[0] & 1) ? TMeasureTable::Fahrenheit : TMeasureTable::Celsius;
    const bool localNotation = (data[0] & 2) != 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    if (localNotation)
        Notation::SetSeparators(QStringLiteral(","), QStringLiteral("."));
    else
        Notation::SetSeparators(QStringLiteral("."), QStringLiteral(","));

    TMeasureTable first;
    const TLabFile::TOpenResult r = TLabFile::OpenBytes(bytes, first, tempUnit);
    if (r.Records != first.RecordCount())
        Fail("record count", -1);
    for (int row = 0; row < first.RecordCount(); ++row)
        if (!std::isfinite(first.MeaValue(row)))
            Fail("non-finite value", row);
    if (!std::isfinite(first.Total()) || !std::isfinite(first.Avg()))
        Fail("non-finite statistics", -1);
    if (r.Encoding == TLabFile::TEncoding::Legacy || r.Encoding == TLabFile::TEncoding::Utf8) {
        qint64 lines = 0;
        LabScan::ScanLines(bytes.constData(), bytes.constData() + bytes.size(), true, [&](const LabScan::TLine&) {
            ++lines;
            return true;
        });
        if (lines != r.Lines)
            Fail("lines scanned and lines counted differ", int(lines));
    }
    if (first.IsEmpty())
        return 0;

    const QByteArray written = TLabFile::Encode(first, -1);
    if (written.isEmpty())
        Fail("nothing written", -1);
    TMeasureTable second;
    const TLabFile::TOpenResult back = TLabFile::OpenBytes(written, second, tempUnit);
    if (!back.Ok())
        Fail("written file not read back", -1);
    if (second.RecordCount() != first.RecordCount())
        Fail("records written and read back differ in number", second.RecordCount());
    for (int row = 0; row < first.RecordCount(); ++row)
        if (!SameRecord(first.Record(row), second.Record(row)))
            Fail("record read back differs", row);
    if (TLabFile::Encode(second, -1) != written)
        Fail("second writing differs", -1);
    return 0;
}
