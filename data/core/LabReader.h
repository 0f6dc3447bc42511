#pragma once

#include "data/core/LabFile.h"

// The reading side of TLabFile (see there for the format and the rules): the file's bytes
// within a memory budget, their encoding, and the readings appended to a table with progress.
class TLabReader
{
public:
    using TOptions = TLabFile::TReadOptions;

    static TLabFile::TOpenResult Open(const QString& fileName, TMeasureTable& table, int tempUnit, int group,
                                      const TLabFile::TProgress& progress, TLabFile::TBinary binary,
                                      const TOptions& options);
    static TLabFile::TOpenResult OpenBytes(const QByteArray& bytes, TMeasureTable& table, int tempUnit, int group,
                                           const TLabFile::TProgress& progress, TLabFile::TBinary binary,
                                           const TOptions& options);
    static bool ParseLine(const QString& line, TLabFile::TLabLine& out);
    static TLabFile::TEncoding DetectEncoding(const QByteArray& bytes);
};
