#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace TextUtils {

// Delimited texts and small file-system questions.
//
// Comparing "without regard to case" folds only the ASCII letters A-Z/a-z; trimming removes
// leading and trailing characters with a code of 32 or less.

// GetSubText: field number Index (0-based) of S split at Separator, or Default when S is
// empty, Index is negative, the field is empty or there are fewer fields.
// The scan keeps one partial match of the separator: after a mismatch it restarts at the
// current character only, so with "aab" the text "aaab" holds no separator (the inner
// occurrence starts inside a broken partial match). An empty Separator gives one field, S.
QString GetSubText(const QString& S, int Index, const QString& Separator, bool IgnoreCase = false,
                   const QString& Default = QString());

// Non-overlapping occurrences of Separator in S; -1 when S is empty, 0 for an empty Separator.
int GetSeparatorCount(const QString& S, const QString& Separator, bool IgnoreCase = false);

// Item Index of S (split at ItemSeparator): the part before its first NameSeparator, or empty
// when the item is empty or holds no NameSeparator.
QString GetSubTextName(const QString& S, int Index, bool IgnoreCase = true,
                       const QString& ItemSeparator = QStringLiteral(";"),
                       const QString& NameSeparator = QStringLiteral("="));
// Item Index of S: everything after its first NameSeparator (later ones included), or empty.
QString GetSubTextValue(const QString& S, int Index, const QString& ItemSeparator = QStringLiteral(";"),
                        const QString& NameSeparator = QStringLiteral("="));

// Parameter strings "Key=Value;Key2=Value2": true when Key is followed by NameSeparator or
// stands alone between item separators. Keys are not trimmed (" Key" is not "Key").
bool ParamExists(const QString& S, const QString& Key, bool IgnoreCase = true,
                 const QString& ItemSeparator = QStringLiteral(";"),
                 const QString& NameSeparator = QStringLiteral("="));
// The value of Key as written (letter case and inner spaces kept), empty when the key is
// missing. A doubled name separator ("==") inside a value stands for one literal "=".
QString GetParamValue(const QString& S, const QString& Key, bool IgnoreCase = true,
                      const QString& ItemSeparator = QStringLiteral(";"),
                      const QString& NameSeparator = QStringLiteral("="));

// Full path and name of the running executable.
QString GetAppFileName();

struct TVersionNumbers
{
    quint16 Major = 0;
    quint16 Minor = 0;
    quint16 Release = 0;
    quint16 Build = 0;
};

// Version of a file: the program's own executable carries the version it was built with;
// every other file (and any failure) gives 0.0.0.0.
void ReadFileVersion(const QString& FileName, TVersionNumbers& Version);
// "Major.Minor.Release.Build".
QString GetFileVersionText(const QString& FileName);

// Adds the full paths of the entries of Folder matching Mask (a wildcard mask; "*.*" matches
// every name) to List, files and folders alike, hidden and special entries excluded, in name
// order; a path List already holds (compared without regard to case) is not added again.
// Recurse descends into every sub-folder, hidden ones included; a folder reached twice through
// symbolic links is searched once. A null List does nothing.
void FindFiles(QStringList* List, const QString& Folder, const QString& Mask, bool Recurse);

// Time stamp of a file as days since 1899-12-30 (the fraction is the local time of day), at
// the two-second resolution of the 1980-based file-date format. Kind: 0 creation (last write
// where the file system keeps no creation time), 1 last write, 2 last access, other values
// last write. FileName may hold wildcards: the first match counts. 0 when nothing is found.
double GetFileDateTime(const QString& FileName, quint8 Kind);

// Language texts used as formats ("Serial port COM%d is busy!"). A translation is outside
// input: its placeholders must not decide how arguments are read. FillPlaceholders takes the
// printf-style placeholders of Text (%s, %d, %i, %u, %f, %g, %e, %x with optional flags, width
// and precision; "%%" is a percent sign) and puts Args[i], a ready text, in place of the i-th
// one. When Text's placeholders differ in number or conversion letter from those of Default
// (the English text the code was written against), or Text is empty, Default is filled
// instead; missing arguments are left empty, surplus ones ignored.
QString FillPlaceholders(const QString& Text, const QString& Default, const QStringList& Args);

// The conversion letters of Format's placeholders, in order ("%s(%d)" gives "sd"); null when
// Format holds a '%' that starts no placeholder this filler knows.
QString PlaceholderSignature(const QString& Format);

} // namespace TextUtils
