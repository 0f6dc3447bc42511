// The main window's side of its language menu: the entries and which language they stand for
// are the menu's (TLanguageMenu); switching reloads the texts of the window and every open
// module at once. Also the command returning to the built-in English texts, and the system's
// language on a first start.

#include "app/shell/LanguageMenu.h"
#include "app/shell/Module.h"
#include "app/shell/frmMain.h"
#include "localization/core/LanguageResource.h"
#include "localization/ui/PublicHelper.h"

#include <QAction>

const QMap<QString, QString>& TfrmMain::GetLanguageNames() const
{
    return TLanguageMenu::LanguageNames();
}

QString TfrmMain::LanguageNameOfCaption(const QString& Caption) const
{
    return TLanguageMenu::LanguageNameOfCaption(Caption);
}

void TfrmMain::BuildLanguageMenu()
{
    FLanguageMenu->Build();
}

QString TfrmMain::LanguageOfItem(const QAction* Item) const
{
    return FLanguageMenu->LanguageOfItem(Item);
}

void TfrmMain::LanguageMenuItemClick(QAction* Item)
{
    if (FLanguageMenu->Choose(Item))
        LanguageSwitched();
}

void TfrmMain::LanguageSwitched()
{
    LoadLanguage();
    // The language file's caption gives way to the title with the active view's files.
    UpdateDocumentCaption();
    for (const auto& entry : FModules)
        if (TfrmBusiness* form = entry.second->Module())
            form->LoadLanguage();
    RetitleLiveModules();
    ActionListUpdate();
    UpdateUnitPanels();
    SaveLanguage();
}

void TfrmMain::actDefaultLanguageExecute()
{
    LanguageState::SetCurrentLanguage(QString());
    SaveLanguage();
    TPublicHelper::MessageBox(
        Dialogs(),
        GetLanguages(QStringLiteral("Message.ChangeDefaultLanguage"),
                     QStringLiteral("Please exit system, and then login again for the application of the default "
                                    "language(english).\r\n请重新启动程序应用系统缺省语言（英语）。")),
        TPublicHelper::MB_OK);
}

void TfrmMain::SaveLanguage()
{
    TLanguageMenu::SaveLanguage();
}

void TfrmMain::ApplySystemLanguage()
{
    const QString name = TLanguageMenu::SystemLanguageName(TPublicHelper::CheckSystemLanguage());
    if (QAction* entry = FLanguageMenu->ItemOfLanguage(name))
        entry->trigger();
}
