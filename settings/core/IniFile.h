#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>
#include <vector>

// Raised when an ini file cannot be saved. The message is "Unable to write to <path>"; the
// system's reason, when known, comes apart ("No space left on device").
class EIniFileException : public std::runtime_error
{
public:
    explicit EIniFileException(const QString& message, const QString& reason = QString());
    QString Message() const;
    QString Reason() const { return FReason; }

private:
    QString FReason;
};

// An ini file with the usual Windows semantics, kept in memory line by line.
//
// Reading:
//  - "[Name]" opens a section; "Key=Value" lines belong to the section above them.
//  - Section and key names compare without regard to letter case, unless the file is opened
//    case-sensitive (language files address their sections and keys exactly).
//  - Whitespace around names and values is dropped; a value enclosed in one pair of single or
//    double quotation marks loses them; everything after the first "=" is the value.
//  - Lines starting with ";" are comments; lines without "=" and key lines before the first
//    section are ignored. All of them are kept verbatim when the file is written back.
//  - When a key occurs twice in one section, the first one wins. When a section name occurs
//    twice, the first such section is the one read and written.
//  - Encodings: UTF-8 with or without BOM, UTF-16 LE/BE with BOM; bytes that are not valid
//    UTF-8 are read as GB18030. A UTF-8 byte-order mark counts only when the rest of the
//    bytes fits it (LegacyCodec::DetectBom: GBK text may start with the same bytes); a UTF-16
//    mark, which no other text starts with, makes a damaged rest read as UTF-16 all the same.
//
// Writing:
//  - Write*, EraseSection and DeleteKey change the copy in memory only. Nothing reaches the
//    disk until UpdateFile() is called; the destructor does NOT save.
//  - Unknown sections and keys keep their place, order and letter case; only the lines that
//    were written change. A new key goes after the last key of its section, a new section at
//    the end of the file.
//  - UpdateFile() writes in the encoding the file was read in; every line keeps its own ending
//    (CR LF, LF or CR), new lines take the file's first one (a new file: UTF-8 without BOM,
//    CR LF). A line the save does not change keeps its bytes exactly as read (a file in
//    another code page that was read as GB18030 comes back byte for byte); only changed and
//    new lines are encoded. (One exception: a GB18030 file that would come out as valid UTF-8,
//    and so read back as other text, is written as UTF-8 with a mark.) It writes a temporary file in the same folder and renames it over the old one,
//    so a failed save leaves the old file as it was; a refused write raises
//    EIniFileException("Unable to write to <path>"). A file that exists but could not be read
//    is never overwritten (that would lose its contents): UpdateFile() raises the same error.
//  - Line breaks inside written names and values are replaced by spaces (a value cannot span
//    lines in this format, and a raw line break would inject foreign keys or sections).
class TIniFile
{
public:
    enum class TEncoding { Utf8, Utf8Bom, Utf16LE, Utf16BE, GB18030 };

    // Larger files are not read (they read as empty and are never overwritten).
    static constexpr qint64 MaxFileSize = 64 * 1024 * 1024;

    // Reads the file at once; a missing or unreadable file gives an empty ini (ReadError()
    // then says why, unless the file is merely missing).
    explicit TIniFile(const QString& fileName, bool caseSensitive = false);
    // An ini that is not tied to a file (UpdateFile() then fails); for parsing text directly.
    TIniFile();

    QString FileName() const { return FFileName; }
    bool CaseSensitive() const { return FCaseSensitive; }
    void SetCaseSensitive(bool value);
    // True when the file existed and was read.
    bool FileExisted() const { return FFileExisted; }
    // Why the file could not be read, in the system's words ("Is a directory", "Permission
    // denied", the file is too large, its name is not valid UTF-8); empty when it was read or
    // simply does not exist.
    QString ReadError() const { return FReadError; }
    // True after a change that UpdateFile() has not written yet.
    bool Modified() const { return FModified; }
    TEncoding Encoding() const { return FEncoding; }

    // Replaces the contents with these bytes (same decoding as a file read).
    void LoadFromBytes(const QByteArray& bytes);
    // The contents as they would be written to the file.
    QByteArray SaveToBytes() const;

    // --- Reading -------------------------------------------------------------------------
    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& ident) const;
    QString ReadString(const QString& section, const QString& ident, const QString& defaultValue) const;
    // Decimal, or hexadecimal behind "$" or "0x"/"0X" (optionally signed); invalid -> defaultValue.
    int ReadInteger(const QString& section, const QString& ident, int defaultValue) const;
    // An integer read with fallback 1/0; any non-zero value is true.
    bool ReadBool(const QString& section, const QString& ident, bool defaultValue) const;
    // Empty -> defaultValue; otherwise a number with the locale decimal separator
    // (Notation::Decimal()), no thousands separators; invalid -> defaultValue.
    double ReadFloat(const QString& section, const QString& ident, double defaultValue) const;

    // Section names in file order (a name that occurs twice is listed once).
    QStringList ReadSections() const;
    // Key names of a section in file order, as spelled in the file (duplicates listed once).
    QStringList ReadSection(const QString& section) const;
    // Key/value pairs of a section in file order (values as ReadString returns them).
    QList<QPair<QString, QString>> ReadSectionValues(const QString& section) const;

    // --- Writing (in memory until UpdateFile) --------------------------------------------
    void WriteString(const QString& section, const QString& ident, const QString& value);
    void WriteInteger(const QString& section, const QString& ident, int value);
    void WriteBool(const QString& section, const QString& ident, bool value);
    // Shortest general form, at most 15 significant digits, locale decimal separator.
    void WriteFloat(const QString& section, const QString& ident, double value);
    void EraseSection(const QString& section);
    void DeleteKey(const QString& section, const QString& ident);

    // Writes the file atomically (temporary file + rename). Throws EIniFileException.
    void UpdateFile();

    // Text conversions behind the typed reads and writes (also used by callers that keep
    // numbers in ini-like text).
    static bool StrToIntIni(const QString& text, int& value);
    static bool StrToFloatIni(const QString& text, double& value);
    // The same with the given decimal separator instead of the locale's.
    static bool StrToFloatIni(const QString& text, const QString& separator, double& value);
    static QString FloatToStrIni(double value);

    // Called by this object's UpdateFile with the target's path once the temporary file beside
    // it has been written and just before it replaces the target; throwing from it aborts the
    // save (tests stop a save there). Null: none.
    using TBeforeCommitHook = std::function<void(const QString& targetFileName)>;
    void SetBeforeCommitHook(TBeforeCommitHook hook) { FBeforeCommit = std::move(hook); }

private:
    enum class TLineKind { Other, Section, Key };
    struct TLine
    {
        TLineKind Kind = TLineKind::Other;
        QString Raw;            // the line as read (without line break); rebuilt when changed
        QString Name;           // section name or key name, trimmed
        QString Value;          // key value, trimmed and unquoted
        QString Break;          // the line's ending as read: CR LF, LF, CR, or empty on the last line
        QByteArray Read;        // the bytes of Raw as read (without break) while the line is unchanged
        bool Unchanged = false; // Read holds the line; a save writes those bytes
    };
    TLine NewLine(TLineKind kind, const QString& name, const QString& raw, const QString& value) const;
    static void SetRaw(TLine& line, const QString& raw);

    struct TSectionIndex
    {
        int Header = 0;           // line of "[Name]"
        int End = 0;              // line of the next header, or the line count
        QHash<QString, int> Keys; // folded key -> line of its first occurrence
    };

    QString Fold(const QString& name) const;
    void BuildIndex() const;
    const TSectionIndex* FindSection(const QString& section) const;        // first of that name
    int FindKey(const TSectionIndex& section, const QString& ident) const; // line, or -1
    void Classify(); // Kind, Name and Value of every line from its Raw
    QByteArray Encode(const QString& text) const;
    static QString CleanText(const QString& text);

    QString FFileName;
    bool FCaseSensitive = false;
    bool FFileExisted = false;
    bool FReadFailed = false; // the file exists but could not be read: saving is refused
    QString FReadError;
    bool FModified = false;
    TEncoding FEncoding = TEncoding::Utf8;
    QString FLineBreak = QStringLiteral("\r\n"); // ending of new lines: the file's first one
    std::vector<TLine> FLines;
    mutable bool FIndexValid = false;
    mutable std::vector<TSectionIndex> FSections;
    mutable QHash<QString, int> FSectionByName;
    TBeforeCommitHook FBeforeCommit;
};
