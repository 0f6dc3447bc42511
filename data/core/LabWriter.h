#pragma once

#include "data/core/LabFile.h"

#include <functional>

// The writing side of TLabFile (see there for the format and the rules): the lines of a
// table's records in the legacy code page, or in UTF-8 with mark where that could not read
// back the same, to bytes or to a file replaced only once the new one is complete.
class TLabWriter
{
public:
    static QByteArray Encode(const TMeasureTable& table, int dataGroupIndex, const TLabFile::TProgress& progress,
                             int* records);
    static TLabFile::TEncoding WriteEncoding(const TMeasureTable& table, int dataGroupIndex);
    static TLabFile::TSaveResult Save(const QString& fileName, const TMeasureTable& table, int dataGroupIndex,
                                      const TLabFile::TProgress& progress);

private:
    using TSink = std::function<bool(const char* data, qsizetype size)>;
    // Builds the lines of the qualifying records and hands them to sink in large chunks.
    // False when sink or progress asked to stop.
    static bool EncodeRows(const TMeasureTable& table, int dataGroupIndex, const TLabFile::TProgress& progress,
                           const TSink& sink, int* records, TLabFile::TEncoding* encoding);
};
