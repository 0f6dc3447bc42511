#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QTranslator;

// Qt's own texts (the file, print and page set-up dialogs, the standard buttons of message
// boxes) in the language in force: Qt's catalogue "qtbase_<locale>.qm" from Qt's translations
// folder, installed into the application while its language is in force. The owner (the main
// window) follows every switch of the language; destroying the object removes the catalogue.
class TQtTranslations : public QObject
{
    Q_OBJECT

public:
    // Catalogues are looked for in Folder; empty: Qt's own translations folder.
    explicit TQtTranslations(QObject* Parent, const QString& Folder = QString());
    ~TQtTranslations() override;

    // Qt's translations folder (QLibraryInfo::TranslationsPath).
    static QString DefaultFolder();
    // The locale of Qt's catalogue for a language of the program: "zh_CN" for "chinese"
    // (简体中文), "zh_TW" for "taiwan" (繁體中文), letter case ignored; empty for the built-in
    // English and for a language Qt's catalogues are not chosen for.
    static QString LocaleOfLanguage(const QString& LanguageName);

    // Installs Qt's catalogue of Locale in place of the one installed before; an empty Locale
    // (English) only removes it. False when Locale's catalogue is missing or unreadable: Qt's
    // texts are then English.
    bool Follow(const QString& Locale);
    // The locale whose catalogue is installed; empty when none is.
    QString InstalledLocale() const { return FLocale; }
    QString Folder() const { return FFolder; }

private:
    void Remove();

    QString FFolder;
    QString FLocale;
    std::unique_ptr<QTranslator> FTranslator;
};
