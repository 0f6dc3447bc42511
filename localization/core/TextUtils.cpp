/*
 * Helpers for delimited texts and parameter strings, for finding files, for version and time-stamp
 * queries, and for filling language texts used as formats. The text helpers fold only ASCII
 * letters, through the local UpperAscii and LowerAscii, so a folded copy keeps the length and
 * positions of its input, which GetSubText and GetParamValue rely on. FindFiles hands a set of
 * visited canonical folders down the recursion of FindFilesIn. FillPlaceholders first compares the
 * placeholder signatures of the translation and of Default, both built with ScanPlaceholder, and
 * then fills the chosen format in one pass.
 */
#include "localization/core/TextUtils.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace TextUtils {

namespace {

// Only 'a'..'z' move, by 32 code units, to 'A'..'Z'; every other character, accented letters
// included, comes back unchanged.
QChar UpperAscii(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 'a' && u <= 'z') ? QChar(u - 32) : c;
}

QString UpperAscii(const QString& s)
{
    QString out = s;
    for (QChar& c : out)
        c = UpperAscii(c);
    return out;
}

QString LowerAscii(const QString& s)
{
    QString out = s;
    for (QChar& c : out) {
        const ushort u = c.unicode();
        if (u >= 'A' && u <= 'Z')
            c = QChar(u + 32);
    }
    return out;
}

// Drops every control character and the space (codes 0 to 32) at both ends, not only Unicode white
// space; an all-blank text gives an empty one.
QString TrimLow(const QString& s)
{
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && s[begin].unicode() <= 32)
        ++begin;
    while (end > begin && s[end - 1].unicode() <= 32)
        --end;
    return s.mid(begin, end - begin);
}

bool HasWildcards(const QString& s)
{
    return s.contains(QLatin1Char('*')) || s.contains(QLatin1Char('?'));
}

QString NameMask(const QString& mask)
{
    // "*.*" means every name, also one without a dot.
    return (mask.isEmpty() || mask == QLatin1String("*.*")) ? QStringLiteral("*") : mask;
}

// Entries are listed by name ignoring case, and a path goes into list only when no entry equal to
// it ignoring case is there yet, so a second call on the same folder adds nothing.
void FindFilesIn(QStringList& list, const QString& folder, const QString& mask, bool recurse, QSet<QString>& visited)
{
    QString dir = folder;
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    // With recursion, a folder is entered only when its canonical path has not been seen, which
    // stops loops through symbolic links that point back up the tree.
    if (recurse) {
        const QString canonical = QFileInfo(dir).canonicalFilePath();
        if (!canonical.isEmpty() && visited.contains(canonical))
            return;
        visited.insert(canonical);
    }
    const QDir d(dir);
    const QStringList names = d.entryList(QStringList{NameMask(mask)}, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot,
                                          QDir::Name | QDir::IgnoreCase);
    for (const QString& name : names) {
        const QString path = dir + name;
        if (!list.contains(path, Qt::CaseInsensitive))
            list.append(path);
    }
    if (!recurse)
        return;
    // This second listing, without the mask and with hidden and system folders, decides where to
    // descend, so folders whose names do not match mask are still searched.
    const QStringList subdirs = d.entryList(QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                            QDir::Name | QDir::IgnoreCase);
    for (const QString& name : subdirs)
        FindFilesIn(list, dir + name, mask, recurse, visited);
}

} // namespace

QString GetSubText(const QString& S, int Index, const QString& Separator, bool IgnoreCase, const QString& Default)
{
    if (S.isEmpty() || Index < 0)
        return Default;
    if (Separator.isEmpty())
        return Index == 0 ? S : Default;
    const QString sep = IgnoreCase ? UpperAscii(Separator) : Separator;
    // Appending the separator closes the last field, so every field, the last one too, ends at a
    // separator the loop finds. Example: S "a;b;c", Index 1: separators are found at 1 and 3, and
    // at the second one start is 2 and the field is "b".
    const QString t = S + Separator;
    const qsizetype sepLen = sep.size();
    qsizetype m = 0;
    int count = 0;
    qsizetype cur = -1;  // 0-based start of the last separator found
    qsizetype prev = -1; // and of the one before it
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar ch = IgnoreCase ? UpperAscii(t[i]) : t[i];
        // m counts the characters of sep matched so far; a mismatch drops the partial match, and
        // the next line may start a new one at this same character.
        if (m > 0)
            m = (ch == sep[m]) ? m + 1 : 0;
        if (m == 0 && ch == sep[0])
            m = 1;
        if (m == sepLen) {
            prev = cur;
            cur = i - sepLen + 1;
            ++count;
            m = 0;
        }
        // Field Index ends at separator number Index + 1 and starts after the separator before it,
        // or at 0 for the first field.
        if (count == Index + 1) {
            const qsizetype start = prev < 0 ? 0 : prev + sepLen;
            const QString field = t.mid(start, cur - start);
            return field.isEmpty() ? Default : field;
        }
    }
    return Default;
}

int GetSeparatorCount(const QString& S, const QString& Separator, bool IgnoreCase)
{
    if (S.isEmpty())
        return -1;
    if (Separator.isEmpty())
        return 0;
    const QString s = IgnoreCase ? UpperAscii(S) : S;
    const QString sep = IgnoreCase ? UpperAscii(Separator) : Separator;
    int count = 0;
    qsizetype from = 0;
    // Searching on from after each match keeps matches from overlapping: ";;" in ";;;" counts
    // once.
    while ((from = s.indexOf(sep, from)) >= 0) {
        ++count;
        from += sep.size();
    }
    return count;
}

QString GetSubTextName(const QString& S, int Index, bool IgnoreCase, const QString& ItemSeparator,
                       const QString& NameSeparator)
{
    const QString item = GetSubText(S, Index, ItemSeparator, IgnoreCase, QString());
    // IgnoreCase affects only the split into items; the name separator is searched with letter
    // case, and only its first occurrence splits, so "a=b=c" gives the name "a".
    const qsizetype pos = NameSeparator.isEmpty() ? -1 : item.indexOf(NameSeparator);
    return pos < 0 ? QString() : item.left(pos);
}

QString GetSubTextValue(const QString& S, int Index, const QString& ItemSeparator, const QString& NameSeparator)
{
    const QString item = GetSubText(S, Index, ItemSeparator, false, QString());
    const qsizetype pos = NameSeparator.isEmpty() ? -1 : item.indexOf(NameSeparator);
    return pos < 0 ? QString() : item.mid(pos + NameSeparator.size());
}

bool ParamExists(const QString& S, const QString& Key, bool IgnoreCase, const QString& ItemSeparator,
                 const QString& NameSeparator)
{
    if (TrimLow(S).isEmpty())
        return false;
    // Wrapping S in item separators lets the first and last items match too. Example: S "a=1;b",
    // Key "b": t is ";a=1;b;", which holds ";b;", so the key exists without a value.
    QString t = ItemSeparator + S + ItemSeparator;
    QString withValue = ItemSeparator + Key + NameSeparator;
    QString bare = ItemSeparator + Key + ItemSeparator;
    if (IgnoreCase) {
        t = LowerAscii(t);
        withValue = LowerAscii(withValue);
        bare = LowerAscii(bare);
    }
    return t.contains(withValue) || t.contains(bare);
}

QString GetParamValue(const QString& S, const QString& Key, bool IgnoreCase, const QString& ItemSeparator,
                      const QString& NameSeparator)
{
    static const QString placeholder = QStringLiteral("?????");
    QString value = TrimLow(S);
    // Each doubled name separator is hidden behind the placeholder first, so it can neither end
    // the key search nor the value; it comes back as a single separator at the end.
    if (!NameSeparator.isEmpty())
        value.replace(NameSeparator + NameSeparator, placeholder);
    QString search = value;
    QString key = Key;
    QString item = ItemSeparator;
    QString name = NameSeparator;
    if (IgnoreCase) {
        // Folding ASCII letters keeps every position, so both copies stay aligned.
        search = LowerAscii(search);
        key = LowerAscii(key);
        item = LowerAscii(item);
        name = LowerAscii(name);
    }
    if (search.isEmpty())
        return QString();
    // The separator is added to both copies alike, so a position found in search also indexes
    // value.
    if (!search.startsWith(item)) {
        search.prepend(item);
        value.prepend(ItemSeparator);
    }
    if (!search.endsWith(item)) {
        search.append(item);
        value.append(ItemSeparator);
    }
    const qsizetype found = search.indexOf(item + key + name);
    if (found < 0)
        return QString();
    const qsizetype start = found + item.size() + key.size() + name.size();
    // The value ends at the next item separator, or at the end of the text when there is none or
    // the item separator is empty.
    qsizetype end = item.isEmpty() ? -1 : search.indexOf(item, start);
    if (end < 0)
        end = search.size();
    QString result = value.mid(start, end - start);
    if (!NameSeparator.isEmpty())
        result.replace(placeholder, NameSeparator);
    return result;
}

QString GetAppFileName()
{
    // Without an application object, the /proc/self/exe link of Linux is resolved to the running
    // program's path instead.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

void ReadFileVersion(const QString& FileName, TVersionNumbers& Version)
{
    Version = TVersionNumbers();
    const QFileInfo info(FileName);
    if (!info.exists() || !info.isFile())
        return;
    // Only a path that resolves to the same canonical file as the running executable gets a
    // version; any other file keeps the zeros set above.
    const QString self = QFileInfo(GetAppFileName()).canonicalFilePath();
    if (self.isEmpty() || info.canonicalFilePath() != self)
        return;
#if defined(IRT_VERSION_MAJOR)
    // "+ 0" keeps an empty definition (a version without that component) valid.
    Version.Major = static_cast<quint16>(IRT_VERSION_MAJOR + 0);
    Version.Minor = static_cast<quint16>(IRT_VERSION_MINOR + 0);
    Version.Release = static_cast<quint16>(IRT_VERSION_PATCH + 0);
    Version.Build = static_cast<quint16>(IRT_VERSION_BUILD + 0);
#endif
}

QString GetFileVersionText(const QString& FileName)
{
    TVersionNumbers v;
    ReadFileVersion(FileName, v);
    return QStringLiteral("%1.%2.%3.%4").arg(v.Major).arg(v.Minor).arg(v.Release).arg(v.Build);
}

void FindFiles(QStringList* List, const QString& Folder, const QString& Mask, bool Recurse)
{
    if (!List)
        return;
    // A fresh visited set for each call, so folders seen by an earlier call are searched again.
    QSet<QString> visited;
    FindFilesIn(*List, Folder, Mask, Recurse, visited);
}

double GetFileDateTime(const QString& FileName, quint8 Kind)
{
    QFileInfo info(FileName);
    // A wildcard in the name part is resolved to the first match in name order in that folder; the
    // folder part itself is taken literally.
    if (HasWildcards(info.fileName())) {
        const QDir dir = info.dir();
        const QFileInfoList matches = dir.entryInfoList(
            QStringList{NameMask(info.fileName())},
            QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        if (matches.isEmpty())
            return 0;
        info = matches.first();
    }
    if (!info.exists())
        return 0;
    QDateTime stamp;
    // Kind 1 and every unknown value take the default branch and use the last-write time; a
    // creation or access time the file system does not keep is invalid and falls back to it as
    // well.
    switch (Kind) {
    case 0:
        stamp = info.birthTime();
        break;
    case 2:
        stamp = info.lastRead();
        break;
    default:
        break;
    }
    if (!stamp.isValid())
        stamp = info.lastModified();
    if (!stamp.isValid())
        return 0;
    stamp = stamp.toLocalTime();
    const QTime t = stamp.time();
    // Seconds are rounded down to an even number. Example: 2000-01-01 12:00:05 local time gives
    // 36526 days and 43204 seconds, so about 36526.500046.
    const int seconds = t.hour() * 3600 + t.minute() * 60 + (t.second() / 2) * 2;
    const qint64 days = QDate(1899, 12, 30).daysTo(stamp.date());
    return static_cast<double>(days) + seconds / 86400.0;
}

// --- language texts as formats -----------------------------------------------------------------

namespace {

// One step through a format: a literal run or a placeholder. Returns the index after the
// placeholder starting at Pos (Format[Pos] == '%') and its conversion letter, or -1 when the
// '%' starts nothing known. "%%" gives the letter '%'.
int ScanPlaceholder(const QString& Format, qsizetype Pos, QChar& Letter)
{
    qsizetype i = Pos + 1;
    const qsizetype n = Format.size();
    // The doubled percent sign is checked before the flags, so "%%" is never read as a
    // placeholder.
    if (i < n && Format.at(i) == u'%') {
        Letter = u'%';
        return int(i + 1);
    }
    // Flags, width and precision are skipped with no limit on their length; a length modifier such
    // as the 'l' of "%ld" is not known and gives -1.
    while (i < n && QStringView(u"-+ #0").contains(Format.at(i)))
        ++i;
    while (i < n && Format.at(i).isDigit())
        ++i;
    if (i < n && Format.at(i) == u'.') {
        ++i;
        while (i < n && Format.at(i).isDigit())
            ++i;
    }
    if (i >= n || !QStringView(u"sdiufgex").contains(Format.at(i)))
        return -1;
    Letter = Format.at(i);
    return int(i + 1);
}

} // namespace

QString PlaceholderSignature(const QString& Format)
{
    // Starts as an empty, non-null text, so a format without placeholders gives "" and stays apart
    // from the null result for an unknown '%'.
    QString signature(QLatin1String(""));
    for (qsizetype i = 0; i < Format.size();) {
        if (Format.at(i) != u'%') {
            ++i;
            continue;
        }
        QChar letter;
        const int next = ScanPlaceholder(Format, i, letter);
        if (next < 0)
            return QString();
        if (letter != u'%')
            signature.append(letter);
        i = next;
    }
    return signature;
}

QString FillPlaceholders(const QString& Text, const QString& Default, const QStringList& Args)
{
    const QString wanted = PlaceholderSignature(Default);
    const QString own = PlaceholderSignature(Text);
    // Text is used only when it is not empty, every '%' in it is known and its letters match
    // Default's in order. Example: Default "COM%d busy" and Text "COM%s busy" give "d" and "s", so
    // Default is filled.
    const QString& format = (!Text.isEmpty() && !own.isNull() && own == wanted) ? Text : Default;
    QString result;
    result.reserve(format.size() + 16);
    int arg = 0;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format.at(i);
        if (c != u'%') {
            result.append(c);
            ++i;
            continue;
        }
        QChar letter;
        const int next = ScanPlaceholder(format, i, letter);
        if (next < 0) { // only Default can get here: keep its text as it stands
            result.append(c);
            ++i;
            continue;
        }
        // Each placeholder takes the next argument in order; once Args runs out, the remaining
        // placeholders come out empty. Flags, width and precision never change how an argument is
        // written, since Args are ready texts.
        if (letter == u'%')
            result.append(u'%');
        else if (arg < Args.size())
            result.append(Args.at(arg++));
        else
            ++arg;
        i = next;
    }
    return result;
}

} // namespace TextUtils
