#include "localization/ui/LanguageTestEnv.h"
#include "localization/ui/LanguageTestForm.h"
#include "support/FontHelpers.h"

#include <QGlyphRun>
#include <QGuiApplication>
#include <QProcess>
#include <QRawFont>
#include <QTest>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Number of characters of Text that the font (with Qt's fallback fonts) would draw as empty
// boxes: glyph 0 is a font's "missing glyph".
int MissingGlyphs(const QString& Text, const QFont& Font)
{
    QTextLayout layout(Text, Font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    if (runs.isEmpty())
        return static_cast<int>(Text.size());
    int missing = 0;
    for (const QGlyphRun& run : runs)
        for (const quint32 glyph : run.glyphIndexes())
            missing += glyph == 0 ? 1 : 0;
    return missing;
}

// The Chinese, Taiwanese and Japanese captions must show as glyphs in the font the language
// gives the form, on machines that lack the original faces.
TEST(LanguageCjkRenderTest, CaptionsRenderAsGlyphsInTheLanguageFont)
{
    ASSERT_TRUE(FontInstalled(ChineseFace)) << FontMissing(ChineseFace, ChineseFacePackage);
    TLanguageTestEnv env;
    const char* languages[] = {"chinese", "taiwan", "japan"};
    for (const char* language : languages) {
        LanguageState::SetCurrentLanguage(QString::fromLatin1(language));
        std::unique_ptr<TfrmLangTest> form(TfrmBase::Create<TfrmLangTest>(nullptr));
        const QString texts[] = {form->windowTitle(),    form->btnSave->text(),      form->lblName->text(),
                                 form->chkSound->text(), form->pcOption->tabText(1), form->grpPort->title()};
        for (const QString& text : texts)
            EXPECT_EQ(MissingGlyphs(text, form->btnSave->font()), 0) << language << ": " << text.toStdString();
        EXPECT_NE(form->btnSave->text(), QStringLiteral("Save")) << language << " was not applied";
    }
}

// With IRT_SCREENSHOT_DIR set, writes what the Chinese form looks like: the form drawn into an
// image and, on a real display (xcb, e.g. under xvfb-run), the whole screen as imagemagick sees it.
TEST(LanguageCjkRenderTest, ScreenshotOfAChineseForm)
{
    const QString dir = qEnvironmentVariable("IRT_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "set IRT_SCREENSHOT_DIR to write the screenshots";
    TLanguageTestEnv env;
    LanguageState::SetCurrentLanguage(QStringLiteral("chinese"));
    std::unique_ptr<TfrmLangTest> form(TfrmBase::Create<TfrmLangTest>(nullptr));
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    QCoreApplication::processEvents();
    EXPECT_TRUE(form->grab().save(dir + QStringLiteral("/chinese-form.png")));
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        QTest::qWait(300); // let the window manager-less server paint the frame
        const int rc = QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                                                    dir + QStringLiteral("/chinese-screen.png")});
        EXPECT_EQ(rc, 0);
    }
}

} // namespace
