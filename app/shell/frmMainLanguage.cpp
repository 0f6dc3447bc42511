// The main window's side of its language menu: the entries and which language they stand for
// are the menu's (TLanguageMenu); switching reloads the texts of the window and every open
// module at once, tab captions and Qt's own dialogs included. Also the command returning to the
// built-in English texts, and the system's language on a first start.

#include "app/shell/LanguageMenu.h"
#include "app/shell/Module.h"
#include "app/shell/frmMain.h"
#include "localization/core/LanguageResource.h"
#include "localization/ui/PublicHelper.h"
#include "localization/ui/QtTranslations.h"

#include <QAction>
#include <QTabWidget>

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
    FollowQtTranslations();
    // The language file's caption gives way to the title with the active view's files.
    UpdateDocumentCaption();
    for (const auto& entry : FModules) {
        TModule* module = entry.second.get();
        TfrmBusiness* form = module->Module();
        if (!form)
            continue;
        const QString before = form->Caption();
        form->LoadLanguage();
        RetitleModule(module, before);
    }
    RetitleLiveModules();
    ActionListUpdate();
    UpdateUnitPanels();
    SaveLanguage();
}

void TfrmMain::RetitleModule(TModule* Module, const QString& CaptionBefore)
{
    // A tab named after its form takes the form's caption in the new language, the recovered
    // readings their title; a tab with a title of its own (a live tab on a port of its own,
    // retitled by RetitleLiveModules) keeps it.
    QString title = Module->Title();
    if (Module->Name().startsWith(QLatin1String("actRecover")))
        title = GetLanguages(QStringLiteral("String.RecoveredTitle"), QStringLiteral("Recovered readings"));
    else if (title == CaptionBefore)
        title = Module->Module()->Caption();
    if (title == Module->Title())
        return;
    Module->SetTitle(title);
    if (QWidget* page = Module->Module()->parentWidget(); page && pcModules->indexOf(page) >= 0)
        pcModules->setTabText(pcModules->indexOf(page), EscapeMnemonic(title));
}

void TfrmMain::FollowQtTranslations()
{
    // Qt's own dialogs follow; without Qt's catalogue for the language they stay English.
    FQtTranslations->Follow(TQtTranslations::LocaleOfLanguage(LanguageState::CurrentLanguage()));
}

void TfrmMain::actDefaultLanguageExecute()
{
    LanguageState::SetCurrentLanguage(QString());
    SaveLanguage();
    // Qt's own dialogs are English from now on; the window's texts after the next start.
    FollowQtTranslations();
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
