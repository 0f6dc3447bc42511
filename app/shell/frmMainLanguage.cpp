// The language menu of the main window: one entry per language file, switching the language
// of the window and every open module at once, the command returning to the built-in English
// texts, and the system's language on a first start.

#include "app/shell/ErrorHandler.h"
#include "app/shell/Module.h"
#include "app/shell/frmMain.h"
#include "common/AppPaths.h"
#include "localization/core/LanguageResource.h"
#include "localization/ui/PublicHelper.h"
#include "settings/core/IniFile.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

namespace {

const QString kLanguageItemPrefix = QStringLiteral("__mni_language_");

} // namespace

const QMap<QString, QString>& TfrmMain::GetLanguageNames() const
{
    if (FLanguageNames.isEmpty()) {
        FLanguageNames.insert(QStringLiteral("chinese"), QStringLiteral("简体中文 Simplified Chinese"));
        FLanguageNames.insert(QStringLiteral("taiwan"), QStringLiteral("繁體中文 Traditional Chinese"));
    }
    return FLanguageNames;
}

QString TfrmMain::LanguageNameOfCaption(const QString& Caption) const
{
    const QMap<QString, QString>& names = GetLanguageNames();
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        if (it.value().compare(Caption, Qt::CaseInsensitive) == 0)
            return it.key();
    return Caption;
}

void TfrmMain::BuildLanguageMenu()
{
    actDefaultLanguage->setEnabled(false);
    const QList<QAction*> entries = mniLanguage->actions();
    for (auto i = entries.size() - 1; i >= 0; --i) {
        QAction* entry = entries.at(i);
        if (entry == mniDefaultLanguage)
            continue;
        mniLanguage->removeAction(entry);
        delete entry;
    }
    const QMap<QString, QString>& languages = LanguageState::GetLanguageList();
    if (languages.isEmpty())
        return;
    QAction* separator = mniLanguage->addSeparator();
    separator->setObjectName(QStringLiteral("mniLanguageSeparator"));
    int i = 0;
    for (auto it = languages.cbegin(); it != languages.cend(); ++it)
        AddLanguageMenuItem(kLanguageItemPrefix + QString::number(i++), it.key());
    actDefaultLanguage->setEnabled(true);
}

QAction* TfrmMain::AddLanguageMenuItem(const QString& ItemName, const QString& LanguageName)
{
    const QMap<QString, QString>& names = GetLanguageNames();
    // A '&' in a file name shows as itself: the menu adds no accelerator of its own.
    QString caption = names.contains(LanguageName) ? names.value(LanguageName) : LanguageName;
    auto* item = new QAction(this);
    item->setObjectName(ItemName);
    item->setText(EscapeMnemonic(caption));
    item->setProperty("LanguageCaption", caption);
    item->setCheckable(true);
    item->setEnabled(true);
    FLanguageGroup->addAction(item);
    mniLanguage->addAction(item);
    if (LanguageName.compare(LanguageState::CurrentLanguage(), Qt::CaseInsensitive) == 0) {
        item->setChecked(true);
        actDefaultLanguage->setChecked(false);
    }
    connect(item, &QAction::triggered, this, [this, item] { Guard([this, item] { LanguageMenuItemClick(item); }); });
    return item;
}

QString TfrmMain::LanguageOfItem(const QAction* Item) const
{
    if (!Item->objectName().startsWith(kLanguageItemPrefix))
        return {};
    return LanguageNameOfCaption(Item->property("LanguageCaption").toString());
}

void TfrmMain::LanguageMenuItemClick(QAction* Item)
{
    const QString name = LanguageNameOfCaption(Item->property("LanguageCaption").toString());
    const auto syncTicks = [this] {
        // The radio group shows the language in force, also when a switch failed.
        const QString current = LanguageState::CurrentLanguage();
        bool found = false;
        for (QAction* entry : mniLanguage->actions()) {
            const QString language = LanguageOfItem(entry);
            if (language.isEmpty())
                continue;
            const bool isCurrent = !found && !current.isEmpty() && language == current;
            entry->setChecked(isCurrent);
            found = found || isCurrent;
        }
        if (!found)
            actDefaultLanguage->setChecked(true);
    };
    if (name == LanguageState::CurrentLanguage()) {
        syncTicks();
        return;
    }
    LanguageState::SetCurrentLanguage(name);
    syncTicks();
    if (LanguageState::CurrentLanguage() != name)
        return;
    LoadLanguage();
    // The language file's caption gives way to the title with the active view's files.
    UpdateDocumentCaption();
    for (const auto& entry : FModules)
        if (TfrmBusiness* form = entry.second->Module())
            form->LoadLanguage();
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
    TIniFile ini(AppPaths::ConfigFile());
    const QString current = LanguageState::CurrentLanguage();
    const QString config = QStringLiteral("Config");
    const QString key = QStringLiteral("language");
    if (ini.ValueExists(config, key) && ini.ReadString(config, key, QString()) == current)
        return;
    ini.WriteString(config, key, current);
    ini.UpdateFile();
}

void TfrmMain::ApplySystemLanguage()
{
    QString name;
    switch (TPublicHelper::CheckSystemLanguage()) {
    case 1:
        name = QStringLiteral("chinese");
        break;
    case 2:
        name = QStringLiteral("taiwan");
        break;
    default:
        return;
    }
    const QList<QAction*> entries = mniLanguage->actions();
    for (auto i = entries.size() - 1; i >= 0; --i) {
        QAction* entry = entries.at(i);
        const QString language = LanguageOfItem(entry);
        if (!language.isEmpty() && language.compare(name, Qt::CaseInsensitive) == 0) {
            entry->trigger();
            return;
        }
    }
}
