// The manual that ships with the program: its pages in both languages with an anchor for every
// topic, found beside the programs and in an installed data folder, opened through the window's
// address opener by Help and by F1 on the topic of the form in use; Qt's own dialogs and the
// texts made before a switch of language follow the switch.

#include "ShellFixture.h"
#include "app/shell/HelpAddresses.h"
#include "app/shell/Module.h"
#include "app/shell/frmAbout.h"
#include "app/shell/frmHelp.h"
#include "data/ui/DataChart.h"
#include "data/ui/frmDataView.h"
#include "localization/ui/LanguageTestEnv.h"
#include "localization/ui/QtTranslations.h"
#include "localization/ui/UserDialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDate>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QSet>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace {

// Tests the shipped manual on disk and every path the program takes to open it. ParsePage reads
// each page as strict XML and collects its ids and anything it would load or run by itself, and
// the first test applies it to every topic and language in both the source tree and the build
// copy. The lookup tests drive UserManual::Address over a temporary bin/share layout, and
// TUserDialogs::IsManualPage with paths that try to leave the manual folder. ManualWindowTest
// records every URL the window asks the dialogs to open, so Help and F1 are checked through that
// record. The Chinese language file is copied in before any window is built.
const QStringList kLanguages{QStringLiteral("en"), QStringLiteral("zh_CN")};

// Result of one pass of ParsePage over one page.
struct TParsedPage
{
    QString Error; // empty when the page is well-formed
    // Every id value seen on any element; duplicates collapse, so only presence can be checked.
    QSet<QString> Ids;
    QStringList Outside; // scripts and addresses that leave the manual
};

// Reads a page as the XML it is written as: every element's id, and what would run a script or
// fetch something from the network.
TParsedPage ParsePage(const QString& path)
{
    TParsedPage parsed;
    QFile file(path);
    // When the file cannot be opened, Error holds the device's message and Ids stays empty, so the
    // anchor check fails for that page as well.
    if (!file.open(QIODevice::ReadOnly)) {
        parsed.Error = file.errorString();
        return parsed;
    }
    // QXmlStreamReader accepts only well-formed XML, so a page written as loose HTML, for example
    // with an unclosed <br>, fails here even though a browser would show it.
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        // Only start elements carry attributes; text, end tags and comments are skipped.
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes attributes = xml.attributes();
        if (attributes.hasAttribute(QStringLiteral("id")))
            parsed.Ids.insert(attributes.value(QStringLiteral("id")).toString());
        // Script and iframe elements are recorded by their element name, whatever their
        // attributes.
        if (xml.name() == QLatin1String("script") || xml.name() == QLatin1String("iframe"))
            parsed.Outside << xml.name().toString();
        for (const QXmlStreamAttribute& attribute : attributes) {
            const QString name = attribute.name().toString();
            const QString value = attribute.value().toString();
            // Any attribute whose name begins with "on", such as onclick, is recorded by its name.
            if (name.startsWith(QLatin1String("on")))
                parsed.Outside << name;
            // Links into the web are fine; what the page loads by itself must be the manual's own.
            if ((name == QLatin1String("src") || (name == QLatin1String("href") && xml.name() == QLatin1String("link")))
                && value.contains(QLatin1String("//")))
                parsed.Outside << value;
        }
    }
    if (xml.hasError())
        parsed.Error = QStringLiteral("%1 at line %2").arg(xml.errorString()).arg(xml.lineNumber());
    return parsed;
}

TEST(Manual, EveryTopicHasItsPageAndAnchorInBothLanguages)
{
    // The first root is the source tree, the second is the copy the build places beside the
    // programs; the stylesheet is checked once per root, not once per language.
    for (const QString& root : {QStringLiteral(IRT_SOURCE_DIR "/docs/manual"), QStringLiteral(IRT_BIN_DIR "/manual")}) {
        EXPECT_TRUE(QFileInfo(root + QStringLiteral("/manual.css")).isFile()) << root.toStdString();
        for (const QString& language : kLanguages) {
            for (UserManual::TTopic topic : UserManual::Topics()) {
                const QString path = root + QLatin1Char('/') + language + QLatin1Char('/') + UserManual::PageOf(topic);
                // A missing page stops the whole test at once instead of adding parse and anchor
                // failures for the same file.
                ASSERT_TRUE(QFileInfo(path).isFile()) << path.toStdString();
                const TParsedPage page = ParsePage(path);
                EXPECT_TRUE(page.Error.isEmpty()) << path.toStdString() << ": " << page.Error.toStdString();
                // The anchor only has to be the id of some element of that page.
                EXPECT_TRUE(page.Ids.contains(UserManual::AnchorOf(topic)))
                    << path.toStdString() << " lacks #" << UserManual::AnchorOf(topic).toStdString();
                EXPECT_TRUE(page.Outside.isEmpty())
                    << path.toStdString() << ": " << page.Outside.join(' ').toStdString();
            }
        }
    }
}

// Form class names map to topics, and both the main form and an empty name fall back to Start.
TEST(Manual, TopicsOfTheFormsF1Knows)
{
    using T = UserManual::TTopic;
    const struct
    {
        const char* Form;
        T Topic;
        const char* Place;
    } cases[] = {
        {"TfrmRealTimeMeasure", T::Measure, "measure.html#measure"},
        {"TfrmDataView", T::Files, "files.html#files"},
        {"TfrmConfig", T::Config, "config.html#config"},
        {"TfrmImport", T::Import, "import.html#import"},
        {"TfrmOverview", T::Several, "measure.html#several"},
        {"TfrmMain", T::Start, "index.html#start"},
        {"", T::Start, "index.html#start"},
    };
    for (const auto& c : cases) {
        // Both the topic and the "page#anchor" string built from it are compared, so renaming a
        // page or an anchor breaks this table.
        const T topic = UserManual::TopicOfForm(QString::fromLatin1(c.Form));
        EXPECT_EQ(topic, c.Topic) << c.Form;
        EXPECT_EQ(UserManual::PageOf(topic) + QLatin1Char('#') + UserManual::AnchorOf(topic),
                  QString::fromLatin1(c.Place))
            << c.Form;
    }
}

// A build folder without a manual beside its programs and an installed prefix that has one.
TEST(Manual, FoundBesideTheProgramsOrInTheInstalledDataFolderInTheLanguageElseEnglish)
{
    // The folder and everything written below it are removed when the test ends.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString bin = dir.filePath(QStringLiteral("bin"));
    const QString share = dir.filePath(QStringLiteral("share/irthermo"));
    ASSERT_TRUE(QDir().mkpath(bin));
    // put writes a placeholder "<html/>" below share/manual; its ASSERT returns only from the
    // lambda, not from the test.
    const auto put = [&](const QString& relative) {
        const QString path = share + QStringLiteral("/manual/") + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<html/>");
    };
    using T = UserManual::TTopic;
    // The folders are searched in the order given; with a manual in neither, Address gives an
    // empty URL.
    EXPECT_TRUE(UserManual::Address(T::Start, QString(), {bin, share}).isEmpty()) << "no manual anywhere";
    put(QStringLiteral("en/index.html"));
    put(QStringLiteral("en/measure.html"));
    // installed ends in a slash, so each expected address is this prefix plus
    // "<language>/<page>#<anchor>".
    const QString installed = QUrl::fromLocalFile(share + QStringLiteral("/manual/")).toString();
    EXPECT_EQ(UserManual::Address(T::Start, QString(), {bin, share}).toString(),
              installed + QStringLiteral("en/index.html#start"));
    // No Chinese manual: the English one.
    EXPECT_EQ(UserManual::Address(T::Measure, QStringLiteral("chinese"), {bin, share}).toString(),
              installed + QStringLiteral("en/measure.html#measure"));
    // Once zh_CN/measure.html exists, "chinese" resolves to it, while "japanese", which has no
    // folder, still falls back to en.
    put(QStringLiteral("zh_CN/measure.html"));
    EXPECT_EQ(UserManual::Address(T::Measure, QStringLiteral("chinese"), {bin, share}).toString(),
              installed + QStringLiteral("zh_CN/measure.html#measure"));
    EXPECT_EQ(UserManual::Address(T::Measure, QStringLiteral("japanese"), {bin, share}).toString(),
              installed + QStringLiteral("en/measure.html#measure"));
    // The one beside the programs comes first.
    const QString beside = bin + QStringLiteral("/manual/en/index.html");
    // The page beside the programs is an empty file: only its existence decides, even though share
    // also holds an English index.
    QDir().mkpath(QFileInfo(beside).absolutePath());
    QFile file(beside);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // The expectation is built as a QUrl with its fragment and compared as a QUrl, not as text.
    QUrl expected = QUrl::fromLocalFile(beside);
    expected.setFragment(QStringLiteral("start"));
    // bin comes before share in the list, and its page wins over the installed one.
    EXPECT_EQ(UserManual::Address(T::Start, QString(), {bin, share}), expected);
}

TEST(Manual, TheSystemOpenerTakesManualPagesButNoOtherLocalFile)
{
    const QString page = QStringLiteral(IRT_BIN_DIR "/manual/en/index.html");
    ASSERT_TRUE(QFileInfo(page).isFile()) << "the build copies the manual beside the programs";
    QUrl anchored = QUrl::fromLocalFile(page);
    anchored.setFragment(QStringLiteral("start"));
    // A manual page keeps its fragment and is still accepted.
    EXPECT_TRUE(TUserDialogs::IsManualPage(anchored));
    // A file inside the manual folder that is not a page, here the stylesheet, is refused.
    EXPECT_FALSE(TUserDialogs::IsManualPage(QUrl::fromLocalFile(QStringLiteral(IRT_BIN_DIR "/manual/manual.css"))));
    // The text starts inside the manual but its dots lead out to the build folder's
    // CMakeCache.txt, so the check has to go by the resolved location, not by a prefix of the
    // string.
    EXPECT_FALSE(TUserDialogs::IsManualPage(
        QUrl::fromLocalFile(QStringLiteral(IRT_BIN_DIR "/manual/en/../../manual/../../CMakeCache.txt"))));
    // A local file far from the manual and a web address whose path merely looks like the manual
    // are both refused.
    EXPECT_FALSE(TUserDialogs::IsManualPage(QUrl(QStringLiteral("file:///etc/passwd"))));
    EXPECT_FALSE(TUserDialogs::IsManualPage(QUrl(QStringLiteral("https://example.com/manual/en/index.html"))));
    // A page outside the manual.
    QTemporaryDir dir;
    // A real, existing HTML file in a temporary folder, so a refusal here cannot come from the
    // file being absent.
    const QString outside = dir.filePath(QStringLiteral("other.html"));
    QFile file(outside);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_FALSE(TUserDialogs::IsManualPage(QUrl::fromLocalFile(outside)));
    // A page of the source tree is no page of the program's manual, also when reached from it.
    EXPECT_FALSE(
        TUserDialogs::IsManualPage(QUrl::fromLocalFile(QStringLiteral(IRT_SOURCE_DIR "/docs/manual/en/index.html"))));
    // Whatever folder these dots reach, it is not the manual beside the programs, so the page is
    // refused.
    EXPECT_FALSE(TUserDialogs::IsManualPage(
        QUrl::fromLocalFile(QStringLiteral(IRT_BIN_DIR "/manual/en/../../../docs/manual/en/index.html"))));
}

// Checked trims surrounding spaces and keeps an address only when its scheme is in the list given.
TEST(HelpAddresses, OnlyWebAndMailAddressesOfTheBuildAreTaken)
{
    const QStringList web{QStringLiteral("http"), QStringLiteral("https")};
    const QStringList support{QStringLiteral("mailto"), QStringLiteral("http"), QStringLiteral("https")};
    EXPECT_EQ(HelpAddresses::Checked(QStringLiteral(" https://example.org/irthermo "), web),
              QStringLiteral("https://example.org/irthermo"));
    EXPECT_EQ(HelpAddresses::Checked(QStringLiteral("mailto:help@example.org"), support),
              QStringLiteral("mailto:help@example.org"));
    for (const char* refused : {"", "mailto:help@example.org", "file:///etc/passwd", "https://", "javascript:x"})
        EXPECT_TRUE(HelpAddresses::Checked(QString::fromLatin1(refused), web).isEmpty()) << refused;
    // With mailto allowed, an address lacking "@" is still refused.
    EXPECT_TRUE(HelpAddresses::Checked(QStringLiteral("mailto:nobody"), support).isEmpty());
}

TEST(HelpAddresses, WithoutAddressesTheAboutDialogPointsToTheManual)
{
    // The expectations below hold only for a build that defines no addresses, so any other build
    // skips.
    if (!HelpAddresses::Support().isEmpty() || !HelpAddresses::HomePage().isEmpty())
        GTEST_SKIP() << "this build names its own addresses (IRT_SUPPORT_URL, IRT_HOMEPAGE_URL)";
    TLanguageTestEnv env({}, false);
    std::unique_ptr<TfrmAbout> about(TfrmBase::Create<TfrmAbout>(nullptr));
    // With no support address, the label shows a plain caption, and no label shows an "example."
    // placeholder.
    EXPECT_EQ(about->findChild<QLabel*>(QStringLiteral("lblEMail"))->text(),
              QStringLiteral("Problems and suggestions"));
    for (QLabel* label : about->findChildren<QLabel*>())
        EXPECT_FALSE(label->text().contains(QLatin1String("example."))) << label->objectName().toStdString();
}

// --- The window: Help and F1 ------------------------------------------------------------------

class ManualWindowTest : public TShellFixture
{
protected:
    void SetUp() override
    {
        // The base fixture's SetUp runs first, so that FDir and FDialogs exist before they are
        // used here.
        TShellFixture::SetUp();
        // The Chinese language file is in the menu from the start.
        ASSERT_TRUE(QFile::copy(QStringLiteral(IRT_SOURCE_DIR "/language/chinese.ini"),
                                FDir.filePath(QStringLiteral("language/chinese.ini"))));
        // Each URL the window hands to the dialogs is stored in order, and returning true reports
        // it as opened.
        FDialogs->OnUrl = [this](const QUrl& url) {
            FOpened << url;
            return true;
        };
    }

    // The page and anchor opened last, as "<language>/<page>#<anchor>" below the manual folder.
    QString LastOpened() const
    {
        // An empty result when nothing was opened makes the comparisons fail with a clear value.
        if (FOpened.isEmpty())
            return {};
        const QUrl url = FOpened.constLast();
        const QString path = url.toLocalFile();
        // For "/b/manual/zh_CN/measure.html" with fragment "measure" this gives
        // "zh_CN/measure.html#measure"; 8 is the length of "/manual/", lastIndexOf keeps a
        // "/manual/" earlier in the path from interfering, and a non-local URL is returned whole.
        const qsizetype at = path.lastIndexOf(QLatin1String("/manual/"));
        return at < 0 ? url.toString() : path.mid(at + 8) + QLatin1Char('#') + url.fragment();
    }

    // F1 as the user presses it, on the focused widget of the active window.
    void PressF1(QWidget* window)
    {
        // The window must be shown and active before a widget has focus, and the key goes to the
        // focused widget so that shortcut lookup runs as it does for a real press.
        window->show();
        window->activateWindow();
        QApplication::setActiveWindow(window);
        // A failure here returns only from the helper, and the calling test goes on.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window;
        QTest::keyClick(target, Qt::Key_F1);
    }

    void SwitchToChinese()
    {
        // The entry is found by the start of its display text; when several match, the last one is
        // kept.
        QAction* chinese = nullptr;
        for (QAction* entry : Main().LanguageMenu()->actions())
            if (entry->text().startsWith(QStringLiteral("简体中文")))
                chinese = entry;
        ASSERT_NE(chinese, nullptr);
        chinese->trigger();
        // The trigger must really change the language in force, or the later expectations would
        // test English.
        EXPECT_EQ(LanguageState::CurrentLanguage(), QStringLiteral("chinese"));
    }

    // Every URL passed to OnUrl, oldest first.
    QList<QUrl> FOpened;
};

TEST_F(ManualWindowTest, F1OpensTheTopicOfTheActiveForm)
{
    PressF1(&Main());
    EXPECT_EQ(LastOpened(), QStringLiteral("en/index.html#start"));

    const struct
    {
        const char* Command;
        const char* Place;
    } cases[] = {
        {"actRealTimeMeasure", "en/measure.html#measure"},
        {"actImport", "en/import.html#import"},
        {"actOverview", "en/measure.html#several"},
        {"actRealTimeMeasure", "en/measure.html#measure"}, // shown again: its topic again
    };
    for (const auto& c : cases) {
        Run(c.Command);
        PressF1(&Main());
        EXPECT_EQ(LastOpened(), QString::fromLatin1(c.Place)) << c.Command;
    }
    // Opening a data file brings up the data view, whose topic is files.
    ASSERT_TRUE(Main().OpenFiles({QStringLiteral(IRT_TEST_DATA_DIR "/lab/units.lab")}));
    PressF1(&Main());
    EXPECT_EQ(LastOpened(), QStringLiteral("en/files.html#files"));
    // No message box may have been raised by any step above.
    EXPECT_TRUE(FMessages.isEmpty()) << FMessages.join('|').toStdString();

    // The configuration dialog: F1 in it opens its own topic, then it is closed.
    const qsizetype before = FOpened.size();
    // The configuration dialog is modal and Run waits in its event loop; this zero-delay timer
    // fires inside that loop, presses F1 in the dialog and cancels it so that Run returns.
    QTimer::singleShot(0, [this] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog)
            return;
        PressF1(dialog);
        if (auto* cancel = dialog->findChild<QAbstractButton*>(QStringLiteral("btnCancel")))
            cancel->click();
    });
    Run("actConfig");
    // Exactly one URL comes from F1 in the dialog, and opening or closing the dialog adds none.
    EXPECT_EQ(FOpened.size(), before + 1);
    EXPECT_EQ(LastOpened(), QStringLiteral("en/config.html#config"));
}

TEST_F(ManualWindowTest, HelpOpensTheManualOfTheLanguageInForce)
{
    // With no form in use, Help opens the start topic.
    Run("actHelp");
    EXPECT_EQ(LastOpened(), QStringLiteral("en/index.html#start"));
    SwitchToChinese();
    Run("actHelp");
    EXPECT_EQ(LastOpened(), QStringLiteral("zh_CN/index.html#start"));
    // Help follows the form in use as well as the language: the measuring form gives its topic in
    // Chinese.
    Run("actRealTimeMeasure");
    Run("actHelp");
    EXPECT_EQ(LastOpened(), QStringLiteral("zh_CN/measure.html#measure"));
    EXPECT_TRUE(FMessages.isEmpty()) << FMessages.join('|').toStdString();
}

// --- Qt's own texts and the texts made before a switch ----------------------------------------

// Qt's catalogues come with Debian's qt6-translations-l10n (scripts/install-deps.sh).
TEST(QtTranslations, TheCataloguesOfBothChineseLanguagesAreThere)
{
    // Both catalogues have to be present in the folder the class uses by default.
    for (const char* locale : {"zh_CN", "zh_TW"}) {
        const QString file = TQtTranslations::DefaultFolder() + QStringLiteral("/qtbase_") + QString::fromLatin1(locale)
                             + QStringLiteral(".qm");
        EXPECT_TRUE(QFileInfo(file).isFile()) << file.toStdString() << " is missing: install qt6-translations-l10n";
    }
    // Language names map to Qt locales, and an empty or unknown name maps to nothing.
    EXPECT_EQ(TQtTranslations::LocaleOfLanguage(QStringLiteral("chinese")), QStringLiteral("zh_CN"));
    EXPECT_EQ(TQtTranslations::LocaleOfLanguage(QStringLiteral("Taiwan")), QStringLiteral("zh_TW"));
    EXPECT_TRUE(TQtTranslations::LocaleOfLanguage(QString()).isEmpty());
    EXPECT_TRUE(TQtTranslations::LocaleOfLanguage(QStringLiteral("japanese")).isEmpty());
}

TEST(QtTranslations, AMissingCatalogueLeavesQtsTextsEnglish)
{
    QTemporaryDir empty;
    // With an empty folder Follow fails, nothing is installed, and Qt's texts stay as their
    // English source.
    TQtTranslations translations(nullptr, empty.path());
    EXPECT_FALSE(translations.Follow(QStringLiteral("zh_CN")));
    EXPECT_TRUE(translations.InstalledLocale().isEmpty());
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Look in:"));
}

TEST_F(ManualWindowTest, QtsDialogsFollowTheLanguage)
{
    // Building the window installs no catalogue while English is in force.
    Main();
    EXPECT_TRUE(Main().QtTranslations()->InstalledLocale().isEmpty());
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Look in:"));
    SwitchToChinese();
    EXPECT_EQ(Main().QtTranslations()->InstalledLocale(), QStringLiteral("zh_CN"));
    // Once Chinese is in force, Qt's own contexts translate too, for the file dialog and for the
    // platform theme's buttons.
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), QString::fromUtf8("查找范围："));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString::fromUtf8("取消"));
    // Back to English: Qt's texts at once.
    Run("actDefaultLanguage");
    EXPECT_TRUE(Main().QtTranslations()->InstalledLocale().isEmpty());
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Look in:"));
    // A window that goes removes its catalogue.
    SwitchToChinese();
    // Destroying the main window takes its catalogue out again, although Chinese was in force.
    FMain.reset();
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Look in:"));
}

TEST_F(ManualWindowTest, ChartTitleReportHeadingAndTabCaptionsFollowASwitch)
{
    // Opening a file and then running import gives two tabs, the data view and the import form.
    ASSERT_TRUE(Main().OpenFiles({QStringLiteral(IRT_TEST_DATA_DIR "/lab/units.lab")}));
    Run("actImport");
    // The module is looked up by the name of the action that opened it, and Module() is its form.
    TModule* module = Main().GetModule(QStringLiteral("actOpen"));
    ASSERT_NE(module, nullptr);
    auto* view = qobject_cast<TfrmDataView*>(module->Module());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->Chart()->TitleText(), QStringLiteral("Data Analyze"));
    EXPECT_EQ(view->ReportTexts().Title, QStringLiteral("Temperature Report"));
    // The foot is kept from before the switch so that its ending can be compared afterwards.
    const QString footer = view->ReportTexts().FooterRight;
    // Captions are collected in tab order.
    const auto tabs = [this] {
        QStringList texts;
        for (int i = 0; i < Main().ModuleTabs()->count(); ++i)
            texts << Main().ModuleTabs()->tabText(i);
        return texts;
    };
    // "&&" is how a tab caption shows a single ampersand.
    EXPECT_EQ(tabs(), (QStringList{QStringLiteral("Data View && Analyze"), QStringLiteral("Import data")}));

    SwitchToChinese();
    EXPECT_EQ(view->Chart()->TitleText(), QString::fromUtf8("数据分析"));
    EXPECT_EQ(view->ReportTexts().Title, QString::fromUtf8("温度报表"));
    // The foot keeps the day the view was opened, in the new language's words.
    EXPECT_EQ(view->ReportTexts().FooterRight.right(10), footer.right(10));
    EXPECT_TRUE(view->ReportTexts().FooterRight.startsWith(QString::fromUtf8("日期")))
        << view->ReportTexts().FooterRight.toStdString();
    EXPECT_EQ(tabs(), (QStringList{QString::fromUtf8("数据查看与分析"), QString::fromUtf8("导入数据")}));
    // The module's own title follows the switch as well as its tab.
    EXPECT_EQ(module->Title(), QString::fromUtf8("数据查看与分析"));
}

// Pictures for a person to look at: two pages of the manual as a simple HTML view draws them,
// F1 on the live form of the Chinese window with the page it opened beside it, and Qt's own
// open, print and page set-up dialogs in Chinese. Runs only when IRT_SCREENSHOT_DIR names a
// folder (QT_QPA_PLATFORM=xcb under Xvfb for the whole screen).
class ManualScreenshot : public ManualWindowTest
{
protected:
    // The caller owns the browser; links are not followed on click, and the view scrolls to the
    // page's fragment when it has one.
    static QTextBrowser* NewBrowser(const QUrl& page)
    {
        auto* browser = new QTextBrowser;
        browser->setOpenLinks(false);
        browser->resize(900, 700);
        browser->setSource(page);
        if (!page.fragment().isEmpty())
            browser->scrollToAnchor(page.fragment());
        return browser;
    }
    // Twenty rounds of event processing with 10 ms waits, about 200 ms in all, let layout and
    // painting finish before a grab.
    static void Settle()
    {
        for (int k = 0; k < 20; ++k) {
            QApplication::processEvents();
            QTest::qWait(10);
        }
    }
};

TEST_F(ManualScreenshot, PagesF1AndChineseDialogs)
{
    const QString dir = qEnvironmentVariable("IRT_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "set IRT_SCREENSHOT_DIR to write the screenshots";
    for (const char* page : {"en/index.html", "zh_CN/measure.html"}) {
        std::unique_ptr<QTextBrowser> browser(
            NewBrowser(QUrl::fromLocalFile(QStringLiteral(IRT_BIN_DIR "/manual/") + QString::fromLatin1(page))));
        browser->show();
        Settle();
        // "en/index.html" is saved as "manual-en-index.html.png".
        EXPECT_TRUE(browser->grab().save(dir + QStringLiteral("/manual-")
                                         + QString::fromLatin1(page).replace(QLatin1Char('/'), QLatin1Char('-'))
                                         + QStringLiteral(".png")));
    }

    SwitchToChinese();
    Main().resize(1000, 700);
    Main().move(0, 0);
    Run("actRealTimeMeasure");
    PressF1(&Main());
    ASSERT_FALSE(FOpened.isEmpty());
    // The browser shows exactly the page that F1 opened, with its URL as the window title.
    std::unique_ptr<QTextBrowser> browser(NewBrowser(FOpened.constLast()));
    browser->setWindowTitle(FOpened.constLast().toString());
    browser->move(420, 120);
    browser->show();
    Settle();
    // grabWindow(0) takes the whole screen, so the main window and the browser appear together in
    // one picture.
    EXPECT_TRUE(QApplication::primaryScreen()->grabWindow(0).save(dir + QStringLiteral("/f1-live-chinese.png")));
    // The browser is closed before the dialogs are shown, so it is not drawn behind them.
    browser.reset();

    // The open dialog as the program makes it (TUserDialogs), the print and page set-up dialogs.
    QFileDialog open(&Main(), QString(), QStringLiteral(IRT_TEST_DATA_DIR "/lab"));
    // Accept mode, existing-file mode and the *.lab filter give the open dialog its layout; its
    // words come from the Qt catalogue installed by the switch.
    open.setAcceptMode(QFileDialog::AcceptOpen);
    open.setFileMode(QFileDialog::ExistingFile);
    open.setNameFilter(QStringLiteral("*.lab"));
    open.show();
    Settle();
    EXPECT_TRUE(open.grab().save(dir + QStringLiteral("/qt-open-chinese.png")));
    open.hide();
    // One printer serves both the print dialog and the page set-up dialog.
    QPrinter printer;
    QPrintDialog print(&printer, &Main());
    print.show();
    Settle();
    EXPECT_TRUE(print.grab().save(dir + QStringLiteral("/qt-print-chinese.png")));
    print.hide();
    QPageSetupDialog setup(&printer, &Main());
    setup.show();
    Settle();
    EXPECT_TRUE(setup.grab().save(dir + QStringLiteral("/qt-pagesetup-chinese.png")));
    setup.hide();
}

} // namespace
