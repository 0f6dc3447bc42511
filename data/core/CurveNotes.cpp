/*
 * Keeps the notes and alarm episodes of a view's readings in two lists sorted by row, and moves
 * them to and from text: the tab-separated sidecar beside a .lab file, and percent-encoded lines
 * inside a reading journal. Both forms are built by NoteLine and EpisodeLine and read back by
 * ParseEntry. ParseEntry turns each stored row, date and time into a view row through a caller's
 * resolver and drops entries it cannot place. Decode parses a whole sidecar into a scratch set and
 * merges it only when every line reads, while ReadJournal adds each good entry as it goes and
 * skips broken ones.
 */
#include "data/core/CurveNotes.h"

#include "common/FileErrors.h"
#include "common/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <cerrno>

namespace {

// The first line of a sidecar is this text, a tab and the format version; Decode refuses any other
// first line.
const QByteArray kMagic = QByteArrayLiteral("irthermo-notes");
// Journal entries start with this, the trailing space included, so ReadJournal can tell them from
// reading lines.
const QByteArray kJournalPrefix = QByteArrayLiteral("#irthermo-notes ");
// A file of notes is small; anything far larger is something else and is not read.
constexpr qint64 kMaxSidecarBytes = 16LL * 1024 * 1024;

// Each character maps on its own: a literal backslash followed by t becomes \\t, which Unescape
// reads back as backslash and t, not as a tab. The output never holds a raw tab or line end, so a
// field cannot split a line or an entry.
QString Escape(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\t'))
            out += QStringLiteral("\\t");
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else
            out += c;
    }
    return out;
}

// The inverse of Escape; false for a backslash at the end or one followed by anything but \\, t, n
// or r, and the entry holding it is then refused.
bool Unescape(const QString& text, QString& out)
{
    out.clear();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != QLatin1Char('\\')) {
            out += c;
            continue;
        }
        if (++i >= text.size())
            return false;
        switch (text[i].unicode()) {
        case '\\':
            out += QLatin1Char('\\');
            break;
        case 't':
            out += QLatin1Char('\t');
            break;
        case 'n':
            out += QLatin1Char('\n');
            break;
        case 'r':
            out += QLatin1Char('\r');
            break;
        default:
            return false;
        }
    }
    return true;
}

QString Number(double v)
{
    // Fifteen significant digits in 'g' form with a point, so 36.6 gives "36.6"; ReadDouble reads
    // it back.
    return QString::number(v, 'g', 15);
}

QString NoteLine(const TCurveNote& n, int row)
{
    // Five tab-separated fields: the row as a plain number and the three texts escaped; ParseEntry
    // checks for exactly five.
    return QStringLiteral("note\t%1\t%2\t%3\t%4").arg(row).arg(Escape(n.Date), Escape(n.Time), Escape(n.Text));
}

QString EpisodeLine(const TAlarmEpisode& e, int row, int endRow)
{
    const bool ended = endRow >= 0;
    // Eleven fields in the header's order. The kind fills %1, the row %2, and the eight remaining
    // arguments fill %3 to %10. An episode with no end gets "-" and two empty fields, so the count
    // stays eleven either way.
    return QStringLiteral("alarm\t%1\t%2\t%3\t%4\t%5\t%6\t%7\t%8\t%9\t%10")
        .arg(e.Kind == TAlarmEpisode::TKind::High ? QStringLiteral("high") : QStringLiteral("low"))
        .arg(row)
        .arg(Escape(e.Date), Escape(e.Time), Number(e.Value), Number(e.Limit),
             e.Unit == TTempUnit::Fahrenheit ? QStringLiteral("F") : QStringLiteral("C"),
             ended ? QString::number(endRow) : QStringLiteral("-"), ended ? Escape(e.EndDate) : QString(),
             ended ? Escape(e.EndTime) : QString());
}

bool ReadInt(const QString& text, int& out)
{
    bool ok = false;
    out = text.toInt(&ok);
    // Negative numbers are refused as well, so a row read from the file is always 0 or more; a "-"
    // for a missing end is tested before this is called.
    return ok && out >= 0;
}

bool ReadDouble(const QString& text, double& out)
{
    bool ok = false;
    out = text.toDouble(&ok); // the C locale: a point for decimal mark
    return ok;
}

// One entry line; false with why when it is not one. A note or episode whose reading is not
// found sets dropped.
bool ParseEntry(const QString& line, TCurveNotes& out, const TCurveNotes::TResolve& resolve, QString& why,
                bool& dropped)
{
    // Splitting on tabs cannot cut a text apart, because Escape wrote every tab in a text as \t.
    const QStringList f = line.split(QLatin1Char('\t'));
    dropped = false;
    if (f.value(0) == QLatin1String("note")) {
        TCurveNote n;
        int row = 0;
        // The size is tested first and || stops at the first failure, so the f[] indexes after it
        // stay in range.
        if (f.size() != 5 || !ReadInt(f[1], row) || !Unescape(f[2], n.Date) || !Unescape(f[3], n.Time)
            || !Unescape(f[4], n.Text)) {
            why = QStringLiteral("a note needs a row, a date, a time and a text");
            return false;
        }
        n.Row = resolve(row, n.Date, n.Time);
        if (n.Row < 0)
            dropped = true;
        else
            out.AddNote(n);
        return true;
    }
    if (f.value(0) == QLatin1String("alarm")) {
        TAlarmEpisode e;
        int row = 0;
        const bool kindOk = f.value(1) == QLatin1String("high") || f.value(1) == QLatin1String("low");
        const bool unitOk = f.value(7) == QLatin1String("C") || f.value(7) == QLatin1String("F");
        // f.value is used for the kind and unit because it gives an empty string on a short line;
        // the size test then guards every f[] index.
        if (f.size() != 11 || !kindOk || !unitOk || !ReadInt(f[2], row) || !Unescape(f[3], e.Date)
            || !Unescape(f[4], e.Time) || !ReadDouble(f[5], e.Value) || !ReadDouble(f[6], e.Limit)) {
            why = QStringLiteral("an alarm needs high or low, a row, a date, a time, a value, a limit and C or F");
            return false;
        }
        e.Kind = f[1] == QLatin1String("high") ? TAlarmEpisode::TKind::High : TAlarmEpisode::TKind::Low;
        e.Unit = f[7] == QLatin1String("F") ? TTempUnit::Fahrenheit : TTempUnit::Celsius;
        int endRow = -1;
        // A given end row needs its date and time; otherwise the two end fields are not looked at.
        if (f[8] != QLatin1String("-")) {
            if (!ReadInt(f[8], endRow) || !Unescape(f[9], e.EndDate) || !Unescape(f[10], e.EndTime)) {
                why = QStringLiteral("the end of an alarm needs a row, a date and a time, or \"-\"");
                return false;
            }
        }
        e.Row = resolve(row, e.Date, e.Time);
        if (endRow >= 0) {
            e.EndRow = resolve(endRow, e.EndDate, e.EndTime);
            if (e.EndRow < 0) { // the end is not among the readings: going on as far as they go
                e.EndDate.clear();
                e.EndTime.clear();
            }
        }
        // A start that cannot be placed drops the whole episode, even when its end resolved.
        if (e.Row < 0)
            dropped = true;
        else
            out.AddEpisode(e);
        return true;
    }
    // Only the first 20 characters of the unknown word are quoted, so a long garbage line gives a
    // short message.
    why = QStringLiteral("\"%1\" is no entry").arg(f.value(0).left(20));
    return false;
}

} // namespace

void TCurveNotes::Clear()
{
    FNotes.clear();
    FEpisodes.clear();
}

int TCurveNotes::AddNote(const TCurveNote& note)
{
    // upper_bound puts the note after every note of the same row, so notes on one reading keep the
    // order they were added in; rows 2, 5, 5, 9 and a new note on row 5 give index 3.
    const auto at = std::upper_bound(FNotes.begin(), FNotes.end(), note.Row,
                                     [](int row, const TCurveNote& n) { return row < n.Row; });
    const auto index = int(at - FNotes.begin());
    FNotes.insert(index, note);
    return index;
}

void TCurveNotes::AddEpisode(const TAlarmEpisode& episode)
{
    // Kind and starting row identify an episode. A match is overwritten in place, and since its
    // row is the same the sort order holds.
    for (TAlarmEpisode& e : FEpisodes) {
        if (e.Kind == episode.Kind && e.Row == episode.Row) {
            e = episode;
            return;
        }
    }
    // Otherwise the episode is inserted after those of the same or lower rows, as AddNote does.
    const auto at = std::upper_bound(FEpisodes.begin(), FEpisodes.end(), episode.Row,
                                     [](int row, const TAlarmEpisode& e) { return row < e.Row; });
    FEpisodes.insert(at - FEpisodes.begin(), episode);
}

QList<int> TCurveNotes::Feed(int row, const QString& date, const QString& time, double value, TTempUnit unit,
                             bool inHigh, bool inLow, double highLimit, double lowLimit)
{
    QList<int> changed;
    const auto kindFeed = [&](TAlarmEpisode::TKind kind, bool inAlarm, double limit) {
        // The latest episode of this kind without an end is the one going on; searching from the
        // back finds it first.
        int ongoing = -1;
        for (int i = int(FEpisodes.size()) - 1; i >= 0; --i) {
            if (FEpisodes[i].Kind == kind && FEpisodes[i].Ongoing()) {
                ongoing = i;
                break;
            }
        }
        // A reading in alarm while an episode is going on, or out of alarm with none going on,
        // changes nothing.
        if (inAlarm && ongoing < 0) {
            TAlarmEpisode e;
            e.Kind = kind;
            e.Row = row;
            e.Date = date;
            e.Time = time;
            e.Value = value;
            e.Limit = limit;
            e.Unit = unit;
            // Appended at the end rather than sorted in, so the index reported is the last one.
            FEpisodes << e;
            changed << int(FEpisodes.size()) - 1;
        } else if (!inAlarm && ongoing >= 0) {
            TAlarmEpisode& e = FEpisodes[ongoing];
            e.EndRow = row;
            e.EndDate = date;
            e.EndTime = time;
            changed << ongoing;
        }
    };
    // High is fed before Low, so when both change the list holds the high index first. Low only
    // appends, so that index stays valid.
    kindFeed(TAlarmEpisode::TKind::High, inHigh, highLimit);
    kindFeed(TAlarmEpisode::TKind::Low, inLow, lowLimit);
    return changed;
}

void TCurveNotes::ConvertAll(TTempUnit unit)
{
    // Episodes already in unit are skipped, so a value is not converted twice.
    for (TAlarmEpisode& e : FEpisodes) {
        if (e.Unit == unit)
            continue;
        e.Value = Temperature::ConvertTo(unit, e.Value);
        e.Limit = Temperature::ConvertTo(unit, e.Limit);
        e.Unit = unit;
    }
}

void TCurveNotes::Merge(const TCurveNotes& other, int rowOffset)
{
    // The loops copy each entry, so other keeps its rows. Going through AddNote and AddEpisode
    // keeps both lists sorted and replaces an episode of the same kind and moved start row.
    for (TCurveNote n : other.FNotes) {
        n.Row += rowOffset;
        AddNote(n);
    }
    for (TAlarmEpisode e : other.FEpisodes) {
        e.Row += rowOffset;
        // An end of -1 means still going on and must stay -1; with rowOffset 100 an episode on
        // rows 3 to 7 becomes 103 to 107.
        if (e.EndRow >= 0)
            e.EndRow += rowOffset;
        AddEpisode(e);
    }
}

// --- the file beside a .lab file --------------------------------------------------------------

QString TCurveNotes::SidecarName(const QString& labFile)
{
    // The full .lab name with ".notes" appended, so "a.lab" gives "a.lab.notes".
    return labFile + QStringLiteral(".notes");
}

QByteArray TCurveNotes::Encode(const std::function<int(int)>& fileRow) const
{
    // The magic word, a tab and Version, which Decode checks before anything else.
    QString text = QString::fromLatin1(kMagic) + QLatin1Char('\t') + QString::number(Version) + QLatin1Char('\n');
    text += QStringLiteral(
        "# notes and alarms of the readings of the .lab file beside; rows count its readings from 0\n");
    // Notes are all written before episodes; Decode accepts entries in any order.
    for (const TCurveNote& n : FNotes) {
        const int row = fileRow(n.Row);
        if (row >= 0)
            text += NoteLine(n, row) + QLatin1Char('\n');
    }
    for (const TAlarmEpisode& e : FEpisodes) {
        const int row = fileRow(e.Row);
        if (row < 0)
            continue;
        // An end that maps to no row of the file is written as "-", so the episode reads back as
        // going on.
        text += EpisodeLine(e, row, e.EndRow >= 0 ? fileRow(e.EndRow) : -1) + QLatin1Char('\n');
    }
    return text.toUtf8();
}

TCurveNotes::TReadResult TCurveNotes::Decode(const QByteArray& bytes, TCurveNotes& out, const TResolve& resolve)
{
    TReadResult result;
    QByteArray body = bytes;
    // A UTF-8 byte-order mark at the start is skipped before the magic word is looked for.
    if (body.startsWith("\xEF\xBB\xBF"))
        body.remove(0, 3);
    QList<QByteArray> lines = body.split('\n');
    // Trimming drops the CR of a CR LF line end and blanks around the first line.
    const QByteArray first = lines.value(0).trimmed();
    const qsizetype gap = first.indexOf('\t');
    if (gap < 0 || first.left(gap) != kMagic) {
        result.Ok = false;
        result.Error =
            QStringLiteral("not a file of notes (its first line is not \"%1\")").arg(QString::fromLatin1(kMagic));
        return result;
    }
    bool versionOk = false;
    const int version = first.mid(gap + 1).toInt(&versionOk);
    // Versions from 1 up to this program's Version are read. A later or malformed number is
    // refused, with at most 20 characters of it quoted.
    if (!versionOk || version < 1 || version > Version) {
        result.Ok = false;
        result.Error = QStringLiteral("written in a version this program does not know (%1)")
                           .arg(QString::fromLatin1(first.mid(gap + 1).left(20)));
        return result;
    }
    // Entries go into a scratch set first, so out gains nothing when any line fails.
    TCurveNotes read;
    for (int i = 1; i < lines.size(); ++i) {
        QByteArray raw = lines[i];
        if (raw.endsWith('\r'))
            raw.chop(1);
        // Blank lines and lines starting with "#" are skipped before any decoding.
        if (raw.trimmed().isEmpty() || raw.startsWith('#'))
            continue;
        const QString line = QString::fromUtf8(raw);
        // Invalid UTF-8 does not encode back to the same bytes, so a line that changes on the
        // round trip is refused; line numbers in errors count from 1.
        if (line.toUtf8() != raw) {
            result.Ok = false;
            result.Error = QStringLiteral("line %1 is not UTF-8 text").arg(i + 1);
            return result;
        }
        QString why;
        bool dropped = false;
        if (!ParseEntry(line, read, resolve, why, dropped)) {
            result.Ok = false;
            result.Error = QStringLiteral("line %1: %2").arg(i + 1).arg(why);
            return result;
        }
        if (dropped)
            ++result.Dropped;
    }
    // Offset 0 adds the entries through AddNote and AddEpisode, so they join any already in out in
    // row order.
    out.Merge(read, 0);
    return result;
}

TCurveNotes::TReadResult TCurveNotes::Read(const QString& fileName, TCurveNotes& out, const TResolve& resolve)
{
    TReadResult result;
    const QFileInfo info(fileName);
    // A missing file is not an error: the default result is Ok, with nothing added.
    if (!info.exists())
        return result;
    QFile file(fileName);
    // errno is cleared so that Describe is given what the open below leaves in it.
    errno = 0;
    // A directory or other non-regular entry, or a file above 16 MiB, is refused before it is
    // opened.
    if (!info.isFile() || info.size() > kMaxSidecarBytes) {
        result.Ok = false;
        result.Error = info.isFile() ? QStringLiteral("too large for a file of notes (%1 bytes)").arg(info.size())
                                     : QStringLiteral("not a regular file");
        return result;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        result.Ok = false;
        result.Error = FileErrors::Describe(file, errno);
        return result;
    }
    // At most kMaxSidecarBytes are read, even if the file grew after its size was checked.
    return Decode(file.read(kMaxSidecarBytes), out, resolve);
}

bool TCurveNotes::WriteSidecar(const QString& labFile, const std::function<int(int)>& fileRow, QString& errorText) const
{
    const QString name = SidecarName(labFile);
    // There is something to write only if some entry's start has a row in the file; ends alone do
    // not count.
    bool any = false;
    for (const TCurveNote& n : FNotes)
        any = any || fileRow(n.Row) >= 0;
    for (const TAlarmEpisode& e : FEpisodes)
        any = any || fileRow(e.Row) >= 0;
    if (!any) {
        // Nothing to keep: notes of an older save would no longer belong to this file.
        const QFileInfo old(name);
        // Only a regular file is removed. A symlink at that name, or no file at all, is left alone
        // and counts as success.
        if (old.isFile() && !old.isSymLink() && !QFile::remove(name)) {
            errorText = QStringLiteral("Cannot remove \"%1\"").arg(QDir::toNativeSeparators(name));
            return false;
        }
        return true;
    }
    TSafeFileWriter writer(name);
    // The steps run in order and stop at the first failure, and the writer's error text then
    // describes it.
    if (!writer.Open() || !writer.Write(Encode(fileRow)) || !writer.Commit()) {
        errorText = writer.ErrorText();
        return false;
    }
    return true;
}

// --- reading journals -------------------------------------------------------------------------

QByteArray TCurveNotes::JournalLine(const TCurveNote& note)
{
    // Percent-encoding the whole tab-separated line turns tabs, commas, line ends and non-ASCII
    // into %XX, so the entry stays on one ASCII line. Its row is note.Row as it stands, not mapped
    // through any fileRow.
    return kJournalPrefix + QUrl::toPercentEncoding(NoteLine(note, note.Row)) + "\r\n";
}

QByteArray TCurveNotes::JournalLine(const TAlarmEpisode& episode)
{
    return kJournalPrefix + QUrl::toPercentEncoding(EpisodeLine(episode, episode.Row, episode.EndRow)) + "\r\n";
}

void TCurveNotes::ReadJournal(const QByteArray& bytes, TCurveNotes& out, const TResolve& resolve)
{
    qsizetype at = 0;
    while (at < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', at);
        if (end < 0)
            break; // a line cut off at the end is no entry
        QByteArray line = bytes.mid(at, end - at);
        at = end + 1;
        if (line.endsWith('\r'))
            line.chop(1);
        // Reading lines and any other line without the prefix are skipped.
        if (!line.startsWith(kJournalPrefix))
            continue;
        const QString entry = QString::fromUtf8(QByteArray::fromPercentEncoding(line.mid(kJournalPrefix.size())));
        QString why;
        bool dropped = false;
        // Entries go straight into out as they are read, so earlier ones stay when a later one
        // fails, and the dropped count is not kept. An episode written again when it ended
        // replaces its first line through AddEpisode.
        ParseEntry(entry, out, resolve, why, dropped); // a broken entry is left out
    }
}

TCurveNotes::TResolve TCurveNotes::GroupResolver(int first, int count, const std::function<QString(int)>& date,
                                                 const std::function<QString(int)>& time)
{
    // The stored row is tried first, within the group, and kept when its date and time still
    // match; otherwise the first row of the group with that date and time wins. With first 100,
    // count 50 and file row 3, row 103 is checked before rows 100 to 149 are scanned.
    return [first, count, date, time](int fileRow, const QString& d, const QString& t) {
        if (fileRow >= 0 && fileRow < count && date(first + fileRow) == d && time(first + fileRow) == t)
            return first + fileRow;
        for (int row = first; row < first + count; ++row)
            if (date(row) == d && time(row) == t)
                return row;
        return -1;
    };
}
