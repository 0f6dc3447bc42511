#include "localization/ui/LanguageTestEnv.h"
#include "localization/ui/PublicHelper.h"
#include "support/FakeDialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using H = TPublicHelper;

TEST(MessageBoxTest, DefaultTitleComesFromThePublicSection)
{
    struct Case
    {
        const char* language; // "" : none selected
        QString caption;
        QString expected;
    };
    const Case cases[] = {
        {"", QString(), QStringLiteral("Information")},
        {"testlang", QString(), QStringLiteral("Test title")},
        {"chinese", QString(), QStringLiteral("提示")},
        {"taiwan", QString(), QStringLiteral("Information")}, // "PUBLIC" without the key
        {"testlang", QStringLiteral("Mine"), QStringLiteral("Mine")},
        {"chinese", QStringLiteral("Mine"), QStringLiteral("Mine")},
    };
    TFakeDialogs dialogs;
    TLanguageTestEnv env;
    for (const Case& c : cases) {
        LanguageState::SetCurrentLanguage(QString::fromLatin1(c.language));
        QString seenText, seenCaption;
        int seenFlags = -1;
        dialogs.OnMessage = [&](const QString& text, const QString& caption, int flags) {
            seenText = text;
            seenCaption = caption;
            seenFlags = flags;
            return int(H::IDNO);
        };
        const int flags = H::MB_YESNO | H::MB_ICONQUESTION;
        const int result = c.caption.isEmpty() ? H::MessageBox(dialogs, QStringLiteral("Go on?"), flags)
                                               : H::MessageBox(dialogs, QStringLiteral("Go on?"), c.caption, flags);
        EXPECT_EQ(result, H::IDNO) << c.language;
        EXPECT_EQ(seenText, QStringLiteral("Go on?"));
        EXPECT_EQ(seenCaption, c.expected) << c.language;
        EXPECT_EQ(seenFlags, flags);
    }
}

// Shows real boxes and answers them like a user: the flags must give the right buttons, icon
// and title, and the pressed button the Windows result.
TEST(MessageBoxTest, FlagsGiveTheButtonsIconAndResultOfTheBox)
{
    struct Case
    {
        int flags;
        QMessageBox::StandardButtons buttons;
        QMessageBox::Icon icon;
        QMessageBox::StandardButton press; // NoButton: the Escape key
        int result;
    };
    using B = QMessageBox;
    const Case cases[] = {
        {H::MB_OK | H::MB_ICONERROR, B::Ok, B::Critical, B::Ok, H::IDOK},
        {H::MB_OK | H::MB_ICONINFORMATION, B::Ok, B::Information, B::NoButton, H::IDOK},
        {H::MB_YESNO | H::MB_ICONQUESTION, B::Yes | B::No, B::Question, B::Yes, H::IDYES},
        {H::MB_YESNO | H::MB_ICONQUESTION, B::Yes | B::No, B::Question, B::No, H::IDNO},
        {H::MB_YESNO | H::MB_ICONWARNING, B::Yes | B::No, B::Warning, B::NoButton, H::IDNO},
        {H::MB_YESNOCANCEL | H::MB_ICONWARNING, B::Yes | B::No | B::Cancel, B::Warning, B::NoButton, H::IDCANCEL},
        {H::MB_OKCANCEL, B::Ok | B::Cancel, B::NoIcon, B::Cancel, H::IDCANCEL},
        {H::MB_RETRYCANCEL | H::MB_ICONERROR, B::Retry | B::Cancel, B::Critical, B::Retry, H::IDRETRY},
    };
    TLanguageTestEnv env;
    for (const Case& c : cases) {
        QMessageBox::StandardButtons seenButtons;
        QMessageBox::Icon seenIcon = B::NoIcon;
        QString seenTitle;
        bool seen = false;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return; // nothing shown: the result check below fails
            seen = true;
            seenButtons = box->standardButtons();
            seenIcon = box->icon();
            seenTitle = box->windowTitle();
            if (c.press == B::NoButton)
                QTest::keyClick(box, Qt::Key_Escape);
            else if (QAbstractButton* button = box->button(c.press))
                button->click();
            else
                box->done(0);
        });
        const int result = H::MessageBox(QStringLiteral("Text"), c.flags);
        ASSERT_TRUE(seen) << c.flags;
        EXPECT_EQ(seenButtons, c.buttons) << c.flags;
        EXPECT_EQ(seenIcon, c.icon) << c.flags;
        EXPECT_EQ(seenTitle, QStringLiteral("Information"));
        EXPECT_EQ(result, c.result) << c.flags;
    }
}

TEST(MessageBoxTest, SecondButtonCanBeTheDefault)
{
    QString defaultText;
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            defaultText = box->defaultButton() ? box->defaultButton()->text() : QString();
            QTest::keyClick(box, Qt::Key_Return);
        }
    });
    const int result = H::MessageBox(QStringLiteral("Overwrite?"), H::MB_YESNO | H::MB_DEFBUTTON2);
    EXPECT_EQ(result, H::IDNO);
    EXPECT_FALSE(defaultText.isEmpty());
}

} // namespace
