// The About and Help dialogs: the version, memory and operating system lines, the rights
// notice and the support link.

#include "app/shell/HelpAddresses.h"
#include "app/shell/frmAbout.h"
#include "app/shell/frmHelp.h"
#include "common/AppPaths.h"
#include "localization/core/TextUtils.h"
#include "localization/ui/LanguageTestEnv.h"
#include "support/FakeDialogs.h"
#include "support/TestHelpers.h"

#include <QApplication>
#include <QDate>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Looks up a child label by object name; a missing label records a non-fatal failure naming it and
// returns null.
template <class T>
QLabel* Label(T* form, const char* name)
{
    auto* label = form->template findChild<QLabel*>(QLatin1String(name));
    EXPECT_NE(label, nullptr) << name;
    return label;
}

// Dialogs that open every address handed to them by recording it.
class LinkOpenerGuard
{
public:
    // Replaces the fake dialogs' URL handler: every address handed to it is appended to Opened and
    // reported as opened.
    LinkOpenerGuard()
    {
        Dialogs->OnUrl = [this](const QUrl& url) {
            Opened << url.toString();
            return true;
        };
    }
    std::shared_ptr<TFakeDialogs> Dialogs = TFakeDialogs::Make();
    QStringList Opened;
};

// Cases: 1610612736 is 1.5 × 1024³ and gives "1.50 GB"; 1125899906842624 is 1024⁵ and still ends
// in GB as 1048576.00 because the division stops at the third step; below 1024 the unit is empty.
TEST(About, MemoryLineDividesAtMostThreeTimes)
{
    struct TCase
    {
        quint64 Bytes;
        const char* Expected;
    };
    const TCase cases[] = {
        {4294967295ULL, "Mem: 4.00 GB"}, // 3.999... rounds to two decimals
        {1048576ULL, "Mem: 1.00 MB"},
        {1024ULL, "Mem: 1.00 KB"},
        {1023ULL, "Mem: 1023.00 "}, // below 1024 bytes: no unit
        {0ULL, "Mem: 0.00 "},
        {17179869184ULL, "Mem: 16.00 GB"},
        {1125899906842624ULL, "Mem: 1048576.00 GB"}, // a pebibyte stays in GB
        {1610612736ULL, "Mem: 1.50 GB"},
    };
    // Fixes the decimal mark to a point for the table; the second guard switches to a comma for
    // the last case only.
    SeparatorGuard point(QStringLiteral("."));
    for (const TCase& c : cases)
        EXPECT_EQ(TfrmAbout::MemoryLine(QStringLiteral("Mem"), c.Bytes), QString::fromUtf8(c.Expected)) << c.Bytes;
    SeparatorGuard comma(QStringLiteral(","));
    EXPECT_EQ(TfrmAbout::MemoryLine(QStringLiteral("Mem"), 1610612736ULL), QStringLiteral("Mem: 1,50 GB"));
}

TEST(About, VersionLineHasNoBlankBeforeTheTimeStamp)
{
    // The version and the bracketed time stamp are joined with nothing between them.
    EXPECT_EQ(TfrmAbout::VersionLine(QStringLiteral("0.0.0.0"), QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5))),
              QStringLiteral("0.0.0.0(2026-01-02 03:04:05)"));
}

TEST(About, OsLineNamesTheDistributionAndTheKernel)
{
    struct TCase
    {
        const char* Release;
        const char* Kernel;
        const char* Expected;
    };
    // PRETTY_NAME wins over NAME and VERSION_ID; double or single quotes are stripped; a blank
    // kernel drops the bracketed part; an empty PRETTY_NAME with no NAME yields the fallback.
    const TCase cases[] = {
        {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nVERSION_ID=\"12\"\n",
         "Linux 6.1.0-18-amd64", "Debian GNU/Linux 12 (bookworm) ( Linux 6.1.0-18-amd64 )"},
        {"NAME='Fedora Linux'\nVERSION_ID=40\n", "Linux 6.8.5", "Fedora Linux 40 ( Linux 6.8.5 )"},
        {"NAME=Alpine\n", "   ", "Alpine"},
        {"", "Linux 5.10", "Fallback ( Linux 5.10 )"},
        {"# comment only\nPRETTY_NAME=\n", "", "Fallback"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(
            TfrmAbout::OsLine(QString::fromUtf8(c.Release), QString::fromUtf8(c.Kernel), QStringLiteral("Fallback")),
            QString::fromUtf8(c.Expected))
            << c.Release;
}

TEST(About, DialogShowsTheBuildsVersionTheMachinesMemoryAndTheCurrentYear)
{
    TLanguageTestEnv env({}, false);
    std::unique_ptr<TfrmAbout> about(TfrmBase::Create<TfrmAbout>(nullptr));
    // The trailing "(" makes the startsWith check below prove that the time stamp follows the
    // version directly; chopped(1) removes it for VersionLine.
    const QString version = QStringLiteral("%1.%2.%3.%4(")
                                .arg(IRT_VERSION_MAJOR)
                                .arg(IRT_VERSION_MINOR)
                                .arg(IRT_VERSION_PATCH)
                                .arg(IRT_VERSION_BUILD);
    const QString program = TextUtils::GetAppFileName();
    EXPECT_EQ(Label(about.get(), "lblVer")->text(),
              TfrmAbout::VersionLine(version.chopped(1), QFileInfo(program).lastModified()));
    EXPECT_TRUE(Label(about.get(), "lblVer")->text().startsWith(version));

    ASSERT_GT(TfrmAbout::TotalMemory(), 0u);
    EXPECT_EQ(Label(about.get(), "lblMemoryInfo")->text(),
              TfrmAbout::MemoryLine(QStringLiteral("Physical Memory"), TfrmAbout::TotalMemory()));
    // Holds only on a machine with at least 1024³ bytes of memory, where MemoryLine reaches the GB
    // unit.
    EXPECT_TRUE(Label(about.get(), "lblMemoryInfo")->text().endsWith(QStringLiteral(" GB")));

    const QString year = QString::number(QDate::currentDate().year());
    // The notice spans from 2012 to the current year, with a blank after the year.
    EXPECT_TRUE(Label(about.get(), "lblCopyright")->text().contains(QStringLiteral("2012-") + year + QLatin1Char(' ')))
        << Label(about.get(), "lblCopyright")->text().toStdString();
    EXPECT_EQ(Label(about.get(), "lblOsPlatform")->text(), TfrmAbout::SystemOsLine());
    EXPECT_FALSE(Label(about.get(), "lblOsPlatform")->text().isEmpty());

    QLabel* title = Label(about.get(), "lblSystemTitle");
    EXPECT_EQ(title->text(), QStringLiteral("IR thermometer"));
    EXPECT_EQ(title->font().pointSize(), 20);
    EXPECT_TRUE(title->font().bold());
    EXPECT_FALSE(Label(about.get(), "lblWebSiteAddress")->isVisibleTo(about.get()));
}

TEST(About, TranslatedMemoryLabelAndARefusedNoticeFormat)
{
    TLanguageTestEnv env({}, false);
    env.WriteLanguage(QStringLiteral("chinese"), "[TfrmAbout]\n"
                                                 "Message.AvailableMemory=物理内存\n"
                                                 "String.Copyright=版权所有 %s %d %f\n");
    LanguageState::SetCurrentLanguage(QStringLiteral("chinese"));
    std::unique_ptr<TfrmAbout> about(TfrmBase::Create<TfrmAbout>(nullptr));
    EXPECT_TRUE(Label(about.get(), "lblMemoryInfo")->text().startsWith(QStringLiteral("物理内存: ")));
    // Placeholders other than the English notice's: the English notice is used.
    EXPECT_TRUE(Label(about.get(), "lblCopyright")->text().startsWith(QStringLiteral("Copyright")));
}

TEST(About, MailLinksOpenTheMailProgramAndLookLikeLinksUnderTheMouse)
{
    LinkOpenerGuard opener;
    TLanguageTestEnv env({}, false);
    std::unique_ptr<TfrmAbout> about(TfrmBase::Create<TfrmAbout>(nullptr, nullptr, opener.Dialogs));
    std::unique_ptr<TfrmHelp> help(TfrmBase::Create<TfrmHelp>(nullptr, nullptr, opener.Dialogs));
    // Bold is set before hovering to check that Enter and Leave change only the underline and
    // colour and keep the rest of the font.
    for (QLabel* mail : {Label(about.get(), "lblEMail"), Label(help.get(), "lblEMail")}) {
        QFont bold = mail->font();
        bold.setBold(true);
        mail->setFont(bold);
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(mail, &enter);
        EXPECT_TRUE(mail->font().underline());
        EXPECT_TRUE(mail->font().bold());
        EXPECT_EQ(mail->palette().color(QPalette::WindowText), QColor(Qt::blue));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(mail, &leave);
        EXPECT_FALSE(mail->font().underline());
        EXPECT_TRUE(mail->font().bold());
        EXPECT_EQ(mail->palette().color(QPalette::WindowText), QApplication::palette(mail).color(QPalette::WindowText));
        // Each click should open the support address through the recording handler.
        QTest::mouseClick(mail, Qt::LeftButton);
    }
    // The support address the build names, else the manual's section on problems.
    const QString support = HelpAddresses::Support().isEmpty()
                                ? UserManual::Address(UserManual::TTopic::Support, QString()).toString()
                                : HelpAddresses::Support();
    ASSERT_FALSE(support.isEmpty());
    // One click on each dialog's label: the support address recorded twice.
    EXPECT_EQ(opener.Opened, (QStringList{support, support}));
    EXPECT_TRUE(Label(help.get(), "lblPrompt")
                    ->text()
                    .startsWith(QString::fromUtf8("    If you use this software found BUG，")));
}

TEST(About, OnlyMailAndWebAddressesAreOpened)
{
    LinkOpenerGuard opener;
    // A file URL, a javascript URL and a bare path are refused and never reach the handler; only
    // the https address is recorded.
    EXPECT_FALSE(AboutLinks::OpenUrl(*opener.Dialogs, QUrl(QStringLiteral("file:///etc/passwd"))));
    EXPECT_FALSE(AboutLinks::OpenUrl(*opener.Dialogs, QUrl(QStringLiteral("javascript:alert(1)"))));
    EXPECT_FALSE(AboutLinks::OpenUrl(*opener.Dialogs, QUrl(QStringLiteral("/usr/bin/xterm"))));
    EXPECT_TRUE(AboutLinks::OpenUrl(*opener.Dialogs, QUrl(QStringLiteral("https://example.com/"))));
    EXPECT_EQ(opener.Opened, QStringList{QStringLiteral("https://example.com/")});
}

TEST(About, CloseButtonsEndTheDialogs)
{
    TLanguageTestEnv env({}, false);
    std::unique_ptr<TfrmAbout> about(TfrmBase::Create<TfrmAbout>(nullptr));
    std::unique_ptr<TfrmHelp> help(TfrmBase::Create<TfrmHelp>(nullptr));
    about->show();
    help->show();
    // Clicking Close must hide each dialog that was shown.
    about->findChild<QPushButton*>(QStringLiteral("btnClose"))->click();
    help->findChild<QPushButton*>(QStringLiteral("btnClose"))->click();
    EXPECT_FALSE(about->isVisible());
    EXPECT_FALSE(help->isVisible());
}

} // namespace

// Renders About and Help for a person to look at. Runs only when IRT_SCREENSHOT_DIR names a
// folder; IRT_SCREENSHOT_LANGUAGE picks a language file of the source tree's "language" folder.
TEST(AboutScreenshot, AboutAndHelp)
{
    const QString dir = qEnvironmentVariable("IRT_SCREENSHOT_DIR");
    // Skipped unless a folder is named, so ordinary runs write no images.
    if (dir.isEmpty())
        GTEST_SKIP() << "set IRT_SCREENSHOT_DIR to write the screenshots";
    const QString language = qEnvironmentVariable("IRT_SCREENSHOT_LANGUAGE");
    // The temporary folder and its Config.ini are removed when the test ends.
    QTemporaryDir config; // the options are written to a Config.ini of the run
    AppPaths::SetConfigFileOverride(config.filePath(QStringLiteral("Config.ini")));
    AppPaths::SetLanguageDirsOverride({QStringLiteral(IRT_SOURCE_DIR "/language")});
    // Ends the current language state so languages are read again from the overridden folder.
    LanguageState::DoneLanguageState();
    LanguageState::SetCurrentLanguage(language);
    const QString suffix = language.isEmpty() ? QStringLiteral("english") : language;
    std::unique_ptr<TfrmAbout> about(TfrmBase::Create<TfrmAbout>(nullptr));
    std::unique_ptr<TfrmHelp> help(TfrmBase::Create<TfrmHelp>(nullptr));
    about->show();
    help->show();
    // Ten rounds of event processing let layout and painting settle before the windows are
    // grabbed.
    for (int k = 0; k < 10; ++k)
        QApplication::processEvents();
    EXPECT_TRUE(about->grab().save(dir + QStringLiteral("/about-%1.png").arg(suffix)));
    EXPECT_TRUE(help->grab().save(dir + QStringLiteral("/help-%1.png").arg(suffix)));
    // The dialogs are destroyed before the language state and path overrides are reset, leaving
    // later tests with the defaults.
    about.reset();
    help.reset();
    LanguageState::DoneLanguageState();
    AppPaths::SetLanguageDirsOverride({});
    AppPaths::SetConfigFileOverride(QString());
}
