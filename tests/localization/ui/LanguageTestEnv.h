#pragma once

#include "common/AppPaths.h"
#include "localization/core/LanguageResource.h"
#include "support/TestHelpers.h" // readable texts in test failures

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

// A private "language" folder and Config.ini for one test: the fixture language files (or the
// files a test writes itself) in a temporary folder that the program is pointed at, with the
// language state forgotten before and after.
class TLanguageTestEnv
{
public:
    // Copies these files of tests/fixtures/language (all of its top level when empty).
    explicit TLanguageTestEnv(const QStringList& files = {}, bool copyFixtures = true)
    {
        QDir().mkpath(LanguageDir());
        const QDir fixtures(QStringLiteral(IRT_TEST_DATA_DIR "/language"));
        if (copyFixtures) {
            const QStringList names = files.isEmpty() ? fixtures.entryList(QDir::Files) : files;
            for (const QString& name : names)
                QFile::copy(fixtures.filePath(name), LanguageDir() + QLatin1Char('/') + name);
            if (files.isEmpty()) {
                QDir().mkpath(LanguageDir() + QStringLiteral("/sub"));
                QFile::copy(fixtures.filePath(QStringLiteral("sub/nested.ini")),
                            LanguageDir() + QStringLiteral("/sub/nested.ini"));
            }
        }
        AppPaths::SetLanguageDirsOverride({LanguageDir()});
        AppPaths::SetConfigFileOverride(ConfigFile());
        LanguageState::DoneLanguageState();
    }

    ~TLanguageTestEnv()
    {
        LanguageState::DoneLanguageState();
        AppPaths::SetLanguageDirsOverride({});
        AppPaths::SetConfigFileOverride(QString());
    }

    QString LanguageDir() const { return FDir.path() + QStringLiteral("/language"); }
    QString ConfigFile() const { return FDir.path() + QStringLiteral("/Config.ini"); }
    QString LanguageFile(const QString& name) const
    {
        return LanguageDir() + QLatin1Char('/') + name + QStringLiteral(".ini");
    }

    void WriteFile(const QString& path, const QByteArray& bytes) const
    {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(bytes);
    }
    void WriteLanguage(const QString& name, const QByteArray& utf8) const { WriteFile(LanguageFile(name), utf8); }
    void WriteConfig(const QByteArray& utf8) const { WriteFile(ConfigFile(), utf8); }

private:
    QTemporaryDir FDir;
};
