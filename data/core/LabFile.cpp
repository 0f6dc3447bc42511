/*
 * Gives each static member of TLabFile its body by returning the result of the same-named
 * TLabReader or TLabWriter call, with every argument passed on unchanged, so the class keeps no
 * state and needs no order of calls.
 */
#include "data/core/LabFile.h"

#include "data/core/LabReader.h"
#include "data/core/LabWriter.h"

// The reading side lives in TLabReader, the writing side in TLabWriter, the taking apart of
// lines in LabScan (LabScanner.h).

TLabFile::TEncoding TLabFile::DetectEncoding(const QByteArray& bytes)
{
    // Only the byte-order mark and UTF-8 validity decide: a mark gives Utf8Bom, Utf16LE or
    // Utf16BE, otherwise valid UTF-8 gives Utf8 and anything else Legacy.
    return TLabReader::DetectEncoding(bytes);
}

bool TLabFile::ParseLine(const QString& line, TLabLine& out)
{
    return TLabReader::ParseLine(line, out);
}

TLabFile::TOpenResult TLabFile::Open(const QString& fileName, TMeasureTable& table, int tempUnit, int group,
                                     const TProgress& progress, TBinary binary, const TReadOptions& options)
{
    return TLabReader::Open(fileName, table, tempUnit, group, progress, binary, options);
}

TLabFile::TOpenResult TLabFile::OpenBytes(const QByteArray& bytes, TMeasureTable& table, int tempUnit, int group,
                                          const TProgress& progress, TBinary binary, const TReadOptions& options)
{
    // Bytes starting FF FE or FE FF are decoded as UTF-16 first; all others are told apart as
    // UTF-8 or GBK while their lines are parsed.
    return TLabReader::OpenBytes(bytes, table, tempUnit, group, progress, binary, options);
}

QByteArray TLabFile::Encode(const TMeasureTable& table, int dataGroupIndex, const TProgress& progress, int* records)
{
    return TLabWriter::Encode(table, dataGroupIndex, progress, records);
}

TLabFile::TEncoding TLabFile::WriteEncoding(const TMeasureTable& table, int dataGroupIndex)
{
    return TLabWriter::WriteEncoding(table, dataGroupIndex);
}

TLabFile::TSaveResult TLabFile::Save(const QString& fileName, const TMeasureTable& table, int dataGroupIndex,
                                     const TProgress& progress)
{
    return TLabWriter::Save(fileName, table, dataGroupIndex, progress);
}
