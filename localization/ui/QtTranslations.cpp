/*
 * Installs Qt's own translation catalogue for one locale into the application, and swaps or
 * removes it when the language changes. Follow installs a catalogue in place of what Remove takes
 * out, and the destructor removes whatever is still installed.
 */
#include "localization/ui/QtTranslations.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>

TQtTranslations::TQtTranslations(QObject* Parent, const QString& Folder)
    : QObject(Parent),
      FFolder(Folder.isEmpty() ? DefaultFolder() : Folder)
{
}

TQtTranslations::~TQtTranslations()
{
    Remove();
}

QString TQtTranslations::DefaultFolder()
{
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

QString TQtTranslations::LocaleOfLanguage(const QString& LanguageName)
{
    const QString name = LanguageName.trimmed().toLower();
    if (name == QLatin1String("chinese"))
        return QStringLiteral("zh_CN");
    if (name == QLatin1String("taiwan"))
        return QStringLiteral("zh_TW");
    return {};
}

bool TQtTranslations::Follow(const QString& Locale)
{
    // Asking again for the locale already installed keeps its catalogue. Any other request removes
    // the old catalogue first, so a failed load leaves Qt's texts in English rather than in the
    // previous language.
    if (!Locale.isEmpty() && Locale == FLocale && FTranslator)
        return true;
    Remove();
    if (Locale.isEmpty())
        return true;
    auto translator = std::make_unique<QTranslator>();
    // Only the catalogue of exactly this locale, by its full name: QTranslator would otherwise
    // go on to shorter names ("qtbase_zh", "qtbase") when it is missing.
    const QFileInfo file(FFolder + QStringLiteral("/qtbase_") + Locale + QStringLiteral(".qm"));
    // A catalogue that loads but holds no translations also counts as a failure.
    if (!file.isFile() || !translator->load(file.absoluteFilePath()) || translator->isEmpty())
        return false;
    if (!QCoreApplication::installTranslator(translator.get()))
        return false;
    // The translator is kept only after it is installed. On any earlier return it is destroyed and
    // FLocale stays empty.
    FTranslator = std::move(translator);
    FLocale = Locale;
    return true;
}

void TQtTranslations::Remove()
{
    if (FTranslator)
        QCoreApplication::removeTranslator(FTranslator.get());
    FTranslator.reset();
    FLocale.clear();
}
