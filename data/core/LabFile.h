#pragma once

#include "data/core/MeasureTable.h"

#include <QByteArray>
#include <QString>

#include <climits>
#include <functional>

// Reading and writing ".lab" data files: plain text, one reading a line, the five fields
// Date,Time,MeaValue,Ems,Unit separated by single commas, CR LF after every line.
//
// Written in the legacy code page (GBK: "℃" is A1 E6, "℉" is A8 48), without byte-order mark.
// Read: a UTF-8 byte-order mark means UTF-8, FF FE UTF-16 little-endian, FE FF UTF-16
// big-endian, each only when the rest of the file fits that encoding; a file without mark is
// UTF-8 when it is valid UTF-8, otherwise GBK.
//
// Every file written reads back to the same records: when the legacy code page cannot carry
// a text, or its bytes would be taken for another encoding (they start like a byte-order mark,
// or they are valid UTF-8 without one "℃" or "℉" among them), the file is written in UTF-8 with
// byte-order mark instead.
//
// Writes never destroy the old file before the new one is complete: the lines go to a
// temporary file in the same folder, which replaces the old file only once fully written and
// synced to disk (TSafeFileWriter).
//
// TLabFile is the name the program uses; the reading side is TLabReader, the writing side
// TLabWriter, and both take lines apart with the one scanner in LabScanner.h.

// The limits of one .lab open. The defaults are the program's; tests lower them to reach the
// limits with small files.
struct TLabReadOptions
{
    qint64 MaxRecords = INT_MAX; // the most records one table holds
    // The memory in bytes an open may take for the file's bytes and the table's growth;
    // negative: SystemMemory::Available() at the time of opening.
    qint64 MemoryLimit = -1;
    // MemoryLimit, or the machine's figure when it is negative.
    qint64 MemoryRoom() const;

    // How the text is read; the records are the same whichever way. The text is taken apart
    // in parts that start after a line end, on several threads, each part a block at a time.
    int Threads = 0;       // threads that parse; 0: the machine's (QThread::idealThreadCount)
    qint64 PartBytes = 0;  // the least bytes of a part; 0: the text in one part per thread,
                           // none below 1 MiB. 1 puts a part at every line that follows a LF.
    qint64 BlockBytes = 0; // bytes read and scanned at a time; 0: the program's (512 KiB)
};

class TLabFile
{
public:
    enum class TError {
        None,
        FileNotFound, // open: the file does not exist (or is a folder)
        ReadError,    // open: the file could not be read
        NoLines,      // open: the file holds no line; nothing was changed
        NoRecords,    // save: the table (or the requested group) holds no record
        WriteError,   // save: the file could not be written; an old file is left as it was
        Cancelled,    // the progress callback asked to stop
        TooLarge,     // open: more lines than memory (or the table) can hold; nothing was
                      // changed. Or, part way, more distinct texts than the table can keep
                      // (TMeasureTable::MaxPooledTexts); the records before stay.
        NotText,      // open with TBinary::Refuse: a line holds NUL characters among its text
                      // (a workbook, an image, any binary file); nothing was changed
    };

    // What an open does with a file whose lines hold NUL characters among their text: read
    // it as any other (HasNul says so afterwards), or refuse it before the table changes.
    enum class TBinary { Read, Refuse };

    enum class TEncoding { Legacy, Utf8, Utf8Bom, Utf16LE, Utf16BE };

    // Progress of a long operation: done out of total (lines read or records written).
    // Called at most every ProgressIntervalMs and once at the end; return false to cancel.
    using TProgress = std::function<bool(qint64 done, qint64 total)>;
    static constexpr int ProgressIntervalMs = 50;

    // The limits of one open (see TLabReadOptions).
    using TReadOptions = TLabReadOptions;

    // One line of a file taken apart.
    struct TLabLine
    {
        QString Date;            // field 0, trimmed
        QString Time;            // field 1, trimmed
        QString ValueText;       // field 2, trimmed, standard form
        QString Ems;             // field 3, trimmed, standard form
        QString UnitText;        // field 4, trimmed
        double Value = 0.0;      // field 2 as a number, 0 when it does not parse (inf, nan and
                                 // numbers beyond the range of a double do not)
        bool Fahrenheit = false; // field 4 upper-cased (a-z only) is "F" or "℉"
    };

    struct TOpenResult
    {
        TError Error = TError::None;
        QString ErrorText;    // English text for the user, empty on success
        int Group = -1;       // data group the file's records went to
        int Lines = 0;        // lines of the file (empty and comma-less ones included)
        int Records = 0;      // records appended
        double FileMin = 0.0; // minimum and maximum of the appended values (display unit)
        double FileMax = 0.0;
        TEncoding Encoding = TEncoding::Legacy;
        bool HasNul = false; // a line holds NUL characters among its text: not a text file
        int CutLines = 0;    // lines left out as cut off: the last line, without its line end
                             // and with fewer fields than a reading has (tell the user)
        bool Ok() const { return Error == TError::None; }
    };

    struct TSaveResult
    {
        TError Error = TError::None;
        QString ErrorText;
        int Records = 0;                        // lines written
        TEncoding Encoding = TEncoding::Legacy; // Legacy, or Utf8Bom (see above)
        bool Ok() const { return Error == TError::None; }
    };

    // Appends the readings of fileName to table as data group `group` (-1: a new group,
    // table.GroupCount()). Records get RecNo running on from the table, the unit symbol of
    // tempUnit and the value converted into it (kept within TMeasureTable::ValueLimit); each
    // value is folded into the statistics. A text field cut to its width loses the blanks the
    // cut leaves at its end, as the file could not carry them. A last line without its line
    // end and with fewer than the five fields of a reading was cut off while it was written:
    // it is left out and counted in CutLines. A file with lines but no readings still makes
    // its (empty) group. A missing or empty file changes nothing.
    // The file is read a block at a time and its lines taken apart on several threads; the
    // records go to the table in file order once every line is read, so a cancel keeps the
    // records of the parts read completely before it, a read error changes nothing. Progress
    // counts lines; its total is estimated from the bytes read until the last call, which
    // gives the exact count. A file that gets shorter while it is opened ends in ReadError. A
    // file beyond the limits of options (the program's unless given) ends in TooLarge before
    // the table changes.
    static TOpenResult Open(const QString& fileName, TMeasureTable& table, TTempUnit tempUnit, int group = -1,
                            const TProgress& progress = {}, TBinary binary = TBinary::Read,
                            const TReadOptions& options = {});
    // The same from the file's bytes.
    static TOpenResult OpenBytes(const QByteArray& bytes, TMeasureTable& table, TTempUnit tempUnit, int group = -1,
                                 const TProgress& progress = {}, TBinary binary = TBinary::Read,
                                 const TReadOptions& options = {});

    // Takes one line apart: false when, trimmed, it is empty or holds no comma (skipped).
    static bool ParseLine(const QString& line, TLabLine& out);

    // Encoding of a file's bytes.
    static TEncoding DetectEncoding(const QByteArray& bytes);

    // The file's bytes for the records of group dataGroupIndex (-1: all records), in the
    // legacy code page (or UTF-8 with mark, see above) with CR LF line ends. Empty when no
    // record qualifies (or on cancel).
    static QByteArray Encode(const TMeasureTable& table, int dataGroupIndex, const TProgress& progress = {},
                             int* records = nullptr);
    // The encoding Encode and Save use for those records: Legacy or Utf8Bom.
    static TEncoding WriteEncoding(const TMeasureTable& table, int dataGroupIndex);

    // Writes the records of group dataGroupIndex (-1: all) to fileName, replacing an old
    // file only when the new one is complete. NoRecords leaves the file system untouched.
    static TSaveResult Save(const QString& fileName, const TMeasureTable& table, int dataGroupIndex,
                            const TProgress& progress = {});
};
