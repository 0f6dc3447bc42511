#pragma once

#include "data/core/LabFile.h"
#include "data/core/StatsFold.h"

#include <QString>

// The statistics of .lab files (records, minimum, maximum, average) without a table: the same
// figures a data view shows for the same files, from a scan that reads only the value and
// unit fields of each line, split across threads for large files.
//
// The scan takes the lines apart with TLabFile's own scanner (LabScan), so it follows its rules:
// lines end at CR LF, lone CR and lone LF; a line with a comma is a record, except a last line without its line end and with fewer than five fields
// (cut off while it was written: counted in CutLines and left out); its value is field 2 (0
// when it is no plain decimal number), Fahrenheit when field 4 is "F", "f" or "℉" (GBK A8 48,
// or E2 84 89 in a file that is valid UTF-8);
// values are converted into the display unit and kept within TMeasureTable::ValueLimit.
// A file the scan leaves alone goes through TLabFile::Open instead, so its figures and its
// errors are the data view's own: UTF-16 files, files with NUL bytes, files that cannot be
// opened or change while they are read, files without a reading, and every file where the
// scan needs a system call that is missing.
class TLabStats
{
public:
    // Figures as TMeasureTable keeps them: the first value starts them, every further one is
    // folded in, in file order (the total is the running sum, as in the table); Avg() rounds
    // as TMeasureTable::Avg.
    using TFigures = TStatsFold;

    // How the scan splits its work; tests make the pieces small to reach every seam.
    struct TScanOptions
    {
        int Threads = 0;                       // 0: one per processor, at most MaxThreads
        qint64 ChunkBytes = qint64(2) << 20;   // the least one thread takes on
        qint64 BlockBytes = qint64(128) << 10; // bytes read at a time
    };
    static constexpr int MaxThreads = 8;

    struct TFileResult
    {
        TLabFile::TError Error = TLabFile::TError::None;
        QString ErrorText;   // English text for the user, empty on success
        qint64 Lines = 0;    // as TLabFile::TOpenResult::Lines
        qint64 CutLines = 0; // as TLabFile::TOpenResult::CutLines
        bool HasNul = false;
        TFigures Figures;     // of this file alone
        bool Scanned = false; // the scan gave the figures (false: TLabFile::Open did)
        bool Ok() const { return Error == TLabFile::TError::None; }
    };

    // Reads the readings of fileName in tempUnit (TMeasureTable::Celsius or Fahrenheit) and,
    // when the file is read without error, folds them into total, which thus holds the figures
    // of all files opened together in the order given.
    static TFileResult AddFile(const QString& fileName, int tempUnit, TFigures& total);
    static TFileResult AddFile(const QString& fileName, int tempUnit, TFigures& total, const TScanOptions& options);
};
