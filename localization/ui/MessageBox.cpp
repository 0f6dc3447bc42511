/*
 * Shows modal message boxes through a TUserDialogs and fills an empty caption from the language
 * section "PUBLIC". Each of the four overloads ends in the first one; the two without dialogs go
 * through TUserDialogs::System().
 */
#include "localization/core/LanguageResource.h"
#include "localization/ui/LanguageHelper.h"
#include "localization/ui/PublicHelper.h"
#include "localization/ui/UserDialogs.h"

#include <memory>

namespace {

// The helper that reads section "PUBLIC" of the current language file for every message box.
TLanguageHelper& GetPublicLanguageHelper()
{
    // Created on the first call and kept for the whole process. Because Section() looks the
    // section up again after each reload of the resource, a switch of language needs no new
    // helper.
    static std::unique_ptr<TLanguageHelper> helper;
    if (!helper) {
        helper = std::make_unique<TLanguageHelper>();
        helper->SetResource(&LanguageState::GetLanguageResource());
        helper->SetSectionName(QStringLiteral("PUBLIC"));
    }
    return *helper;
}

QString GetLanguages(const QString& Key, const QString& Default)
{
    if (Key.isEmpty())
        return Default;
    const TLanguageSectionPtr section = GetPublicLanguageHelper().Section();
    // No section, an empty section or a missing key all give Default. For example, a language file
    // without "Message.MessageBoxTitle" gives the title "Information".
    if (!section || section->Count() == 0 || !section->Contains(Key))
        return Default;
    return section->Value(Key, Default);
}

} // namespace

int TPublicHelper::MessageBox(TUserDialogs& Dialogs, const QString& Text, const QString& Caption, int Flags)
{
    // The language file is read only when the caller leaves the caption empty.
    const QString caption = Caption.isEmpty()
                                ? GetLanguages(QStringLiteral("Message.MessageBoxTitle"), QStringLiteral("Information"))
                                : Caption;
    return Dialogs.MessageBox(Text, caption, Flags);
}

int TPublicHelper::MessageBox(TUserDialogs& Dialogs, const QString& Text, int Flags)
{
    return MessageBox(Dialogs, Text, QString(), Flags);
}

int TPublicHelper::MessageBox(const QString& Text, const QString& Caption, int Flags)
{
    return MessageBox(*TUserDialogs::System(), Text, Caption, Flags);
}

int TPublicHelper::MessageBox(const QString& Text, int Flags)
{
    return MessageBox(Text, QString(), Flags);
}
