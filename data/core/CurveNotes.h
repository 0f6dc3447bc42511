#pragma once

#include "common/Temperature.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

// A note a user put on a reading of the curve: the reading's row and its date and time (both
// kept, so a note finds its reading again when the rows move), and a text, maybe empty.
struct TCurveNote
{
    int Row = -1;
    QString Date;
    QString Time;
    QString Text;

    bool operator==(const TCurveNote&) const = default;
};

// One alarm episode: it begins with the first reading in alarm of its kind (high or low) and
// ends with the first reading after it that is no longer in that alarm. Value is the reading
// that began it, Limit the threshold it crossed, both in Unit. An episode still going on has
// no end (EndRow -1).
struct TAlarmEpisode
{
    enum class TKind { High, Low };

    TKind Kind = TKind::High;
    int Row = -1;
    QString Date;
    QString Time;
    double Value = 0.0;
    double Limit = 0.0;
    TTempUnit Unit = TTempUnit::Celsius;
    int EndRow = -1;
    QString EndDate;
    QString EndTime;

    bool Ongoing() const { return EndRow < 0; }
    bool operator==(const TAlarmEpisode&) const = default;
};

// The notes and alarm episodes of the readings of a data view, and their file beside a .lab
// file, "<name>.lab.notes" (the .lab file itself stays as it is). The file is UTF-8 text, one
// entry a line, fields separated by tabs, LF line ends:
//
//   irthermo-notes<TAB>1
//   # comment lines start with "#"
//   note<TAB>row<TAB>date<TAB>time<TAB>text
//   alarm<TAB>high|low<TAB>row<TAB>date<TAB>time<TAB>value<TAB>limit<TAB>C|F<TAB>end row|-<TAB>end date<TAB>end time
//
// Rows count the readings of the .lab file from 0; numbers have a point for decimal mark; a
// text writes tab, line end and backslash as \t, \n and \\. A reading journal keeps the same
// entries as lines of its own among its readings (see JournalLine), which .lab readers skip.
class TCurveNotes
{
public:
    static constexpr int Version = 1;

    const QList<TCurveNote>& Notes() const { return FNotes; }
    const QList<TAlarmEpisode>& Episodes() const { return FEpisodes; }
    bool IsEmpty() const { return FNotes.isEmpty() && FEpisodes.isEmpty(); }
    void Clear();

    // Adds a note, kept in the order of the rows; returns its index.
    int AddNote(const TCurveNote& note);
    // Adds an episode as it is (recovered or read); one of the same kind that began on the same
    // row is replaced (a journal writes an episode again when it ends).
    void AddEpisode(const TAlarmEpisode& episode);

    // The episode rule for the reading of `row`: inHigh / inLow say whether it is in alarm
    // (ReadingAlarms::Check), highLimit / lowLimit are the thresholds in unit. An alarm of a
    // kind with no episode going on begins one; an episode going on whose alarm is gone ends.
    // Returns the indexes (into Episodes()) of the episodes that began or ended.
    QList<int> Feed(int row, const QString& date, const QString& time, double value, TTempUnit unit, bool inHigh,
                    bool inLow, double highLimit, double lowLimit);

    // Every episode's value and limit in unit.
    void ConvertAll(TTempUnit unit);
    // Adds the notes and episodes of other with their rows moved by rowOffset.
    void Merge(const TCurveNotes& other, int rowOffset);

    // --- the file beside a .lab file ------------------------------------------------------------
    static QString SidecarName(const QString& labFile);

    // The file's text. fileRow gives the row in the file of a row of the view (-1: not in the
    // file, the entry is left out; an episode ending after the file's last reading is written
    // as still going on).
    QByteArray Encode(const std::function<int(int row)>& fileRow) const;

    // Gives the row of the view for the file's row and the reading's date and time; -1 when
    // no reading of the file has them.
    using TResolve = std::function<int(int fileRow, const QString& date, const QString& time)>;

    struct TReadResult
    {
        bool Ok = true;
        QString Error;   // English, for the user: what is wrong and on which line
        int Dropped = 0; // entries whose reading was not found
    };
    // Reads the file's text into out (nothing is added unless the whole text reads).
    static TReadResult Decode(const QByteArray& bytes, TCurveNotes& out, const TResolve& resolve);
    // Reads fileName; a missing file reads as empty.
    static TReadResult Read(const QString& fileName, TCurveNotes& out, const TResolve& resolve);
    // Writes the notes beside labFile through the safe writer; with nothing to keep, an old
    // file beside it is removed. False, with errorText, when it cannot be written.
    bool WriteSidecar(const QString& labFile, const std::function<int(int row)>& fileRow, QString& errorText) const;

    // --- reading journals ---------------------------------------------------------------------
    // An entry as one line of a journal (CR LF ended, no comma, ASCII only): readers of .lab
    // files skip it. The row counts the journal's readings.
    static QByteArray JournalLine(const TCurveNote& note);
    static QByteArray JournalLine(const TAlarmEpisode& episode);
    // The entries among the lines of a journal's bytes (lines that are no entry are skipped).
    static void ReadJournal(const QByteArray& bytes, TCurveNotes& out, const TResolve& resolve);

    // "Rows of a group": the resolver for a group whose readings are rows first .. first +
    // count - 1 of a table, read through date(row) and time(row).
    static TResolve GroupResolver(int first, int count, const std::function<QString(int)>& date,
                                  const std::function<QString(int)>& time);

private:
    QList<TCurveNote> FNotes;
    QList<TAlarmEpisode> FEpisodes;
};
