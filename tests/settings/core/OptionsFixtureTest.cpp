// Every Config.ini of the fixtures, loaded and saved again, comes out as the program has always
// written it: tests/fixtures/settings/saved holds those bytes.

#include "common/AppPaths.h"
#include "common/Notation.h"
#include "settings/core/Option.h"
#include "support/TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString kFixtures = QStringLiteral(IRT_TEST_DATA_DIR "/settings");

// Drops the shared options without letting their last save touch a file under test.
void ForgetOptions(const QDir& dir)
{
    const QString current = AppPaths::ConfigFile();
    AppPaths::SetConfigFileOverride(dir.filePath(QStringLiteral("left-over.ini")));
    TSingletonObject::ReleaseInstance<TOption>();
    QFile::remove(dir.filePath(QStringLiteral("left-over.ini")));
    AppPaths::SetConfigFileOverride(current);
}

} // namespace

TEST(OptionsFixtureTest, LoadAndSaveOfEveryFixtureWritesTheKnownBytes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString decimal = Notation::Decimal();
    const QString thousand = Notation::Thousand();
    Notation::SetSeparators(QStringLiteral("."), QStringLiteral(","));
    const QStringList names = QDir(kFixtures).entryList({QStringLiteral("*.ini")}, QDir::Files, QDir::Name);
    ASSERT_GE(names.size(), 8);
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QString path = QDir(dir.path()).filePath(name);
        ASSERT_TRUE(QFile::copy(kFixtures + QLatin1Char('/') + name, path));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        AppPaths::SetConfigFileOverride(path);
        ForgetOptions(QDir(dir.path()));
        TOption* option = TOption::Create(); // loads
        option->Save();
        ForgetOptions(QDir(dir.path()));
        EXPECT_EQ(readBytes(path), readBytes(kFixtures + QStringLiteral("/saved/") + name));
    }
    // A file that holds every key already, unreadable texts and a code that names no unit
    // among them, is written back unchanged.
    EXPECT_EQ(readBytes(kFixtures + QStringLiteral("/saved/options_hand_edited.ini")),
              readBytes(kFixtures + QStringLiteral("/options_hand_edited.ini")));
    AppPaths::SetConfigFileOverride(QString());
    Notation::SetSeparators(decimal, thousand);
}
