#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

#include <map>
#include <memory>

// One section of a language file: key -> value, keys compared exactly (letter case included),
// entries kept in file order.
class TLanguageSection
{
public:
    using TEntry = QPair<QString, QString>;

    int Count() const { return static_cast<int>(FEntries.size()); }
    bool Contains(const QString& Key) const { return FIndex.contains(Key); }
    QString Value(const QString& Key, const QString& Default = QString()) const;
    // Adds Key unless it is already there (the first occurrence in a file wins).
    void Insert(const QString& Key, const QString& Value);
    // Entries in file order; Apply walks them in this order.
    const QList<TEntry>& Entries() const { return FEntries; }

private:
    QList<TEntry> FEntries;
    QHash<QString, int> FIndex;
};

using TLanguageSectionPtr = std::shared_ptr<const TLanguageSection>;

// The texts of one language file in memory: section -> (key -> value), both levels compared
// exactly. LoadCounter grows on every reload, so readers that cached a section see that it is
// stale. Sections are shared: a reader may keep one after a reload without it going away.
class TAbstractResource
{
public:
    TAbstractResource() = default;
    virtual ~TAbstractResource();
    TAbstractResource(const TAbstractResource&) = delete;
    TAbstractResource& operator=(const TAbstractResource&) = delete;

    QString FileName() const { return FFileName; }
    // Stores a new name and reloads. The current name written in other letter case is taken as
    // the same file and changes nothing, unless both names are existing, different files.
    void SetFileName(const QString& Value);

    // Why the last load found no texts in the file, in the system's words ("Cannot read
    // "<file>": Is a directory"); empty when it was read or no file is set.
    QString LoadError() const { return FLoadError; }

    int SectionCount() const { return static_cast<int>(FSections.size()); }
    int LoadCounter() const { return FLoadCounter; }
    // Unique among all resources and all their loads in this process: a reader that remembers
    // it knows for sure whether the sections it saw are still the current ones.
    quint64 LoadStamp() const { return FLoadStamp; }

    bool SectionExits(const QString& Name) const;
    bool ValueExits(const QString& Section, const QString& Name) const;
    TLanguageSectionPtr GetSection(const QString& Name) const;
    QString GetValue(const QString& Section, const QString& Name, const QString& Default) const;
    int GetValueCount(const QString& Section) const;
    // Section names, sorted.
    QList<QString> SectionNames() const;

    // Clears the sections, counts the reload and loads them again.
    void Reload();
    // Back to the state after construction: no file, no sections, LoadCounter 0.
    void Reset();

protected:
    virtual void LoadSections() {}
    // For LoadSections: stores (replaces) one section.
    void PutSection(const QString& Name, TLanguageSectionPtr Section);
    void SetLoadError(const QString& Text) { FLoadError = Text; }

private:
    std::map<QString, TLanguageSectionPtr> FSections;
    QString FFileName;
    QString FLoadError;
    int FLoadCounter = 0;
    quint64 FLoadStamp = 0;
};

class TIniFile;

// A language resource read from an ini file (UTF-8 with or without BOM, UTF-16 with BOM, or
// GB18030 for files that are not valid UTF-8).
class TIniResource : public TAbstractResource
{
public:
    // Loads the texts of a language file held in memory (decoded as a file is), counted as a
    // reload; the file name stays as it is.
    void LoadFromBytes(const QByteArray& Bytes);

protected:
    void LoadSections() override;

private:
    void LoadIni(const TIniFile& Ini);
    const QByteArray* FBytes = nullptr; // set while LoadFromBytes reloads
};

// --- The process-wide language state ---------------------------------------------------------

namespace LanguageState {

// Language name -> full path of its file: every "*.ini" in the language folders
// (AppPaths::LanguageDirs(), the first folder holding a name wins). Made on first use and not
// refreshed during the run.
const QMap<QString, QString>& GetLanguageList();
// The one language resource every form reads from.
TAbstractResource& GetLanguageResource();
// Name of the selected language; empty for the built-in English texts.
QString CurrentLanguage();
// Selects a language of the list (or none with an empty name) and loads its file. A name that
// is current already or not in the list changes nothing.
void SetCurrentLanguage(const QString& Name);
// Start-up: selects the language named by "language" of section "Config" in Config.ini, when
// the list holds it.
void InitLanguageState();
// Program end (and tests): forgets the list, the current language and empties the resource's
// sections. The next GetLanguageList() reads the folders again.
void DoneLanguageState();

} // namespace LanguageState
