/*
 * Builds the language submenu of the main window and maps its entries to language names and back.
 * Build clears every entry except the default command and adds one checkable action per language
 * file from LanguageState's list, each marked by an object-name prefix and carrying its display
 * caption as a property. LanguageOfItem and Choose read that property back through
 * LanguageNameOfCaption. Choose switches LanguageState, then SyncTicks ticks entries from the
 * language actually in force, and SaveLanguage writes it to Config.ini only when the stored value
 * differs.
 */
#include "app/shell/LanguageMenu.h"

#include "app/shell/Module.h"
#include "common/AppPaths.h"
#include "localization/core/LanguageResource.h"
#include "settings/core/IniFile.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

namespace {

// The separator and the default command lack this prefix, so LanguageOfItem returns empty for
// them.
const QString kLanguageItemPrefix = QStringLiteral("__mni_language_");

} // namespace

TLanguageMenu::TLanguageMenu(QObject* Owner, QMenu* Menu, QAction* DefaultItem, QActionGroup* Group)
    : QObject(Owner),
      FOwner(Owner),
      FMenu(Menu),
      FDefaultItem(DefaultItem),
      FGroup(Group)
{
}

const QMap<QString, QString>& TLanguageMenu::LanguageNames()
{
    // Built once on first use; a language missing here is shown under its file name.
    static const QMap<QString, QString> names{
        {QStringLiteral("chinese"), QStringLiteral("简体中文 Simplified Chinese")},
        {QStringLiteral("taiwan"), QStringLiteral("繁體中文 Traditional Chinese")},
    };
    return names;
}

QString TLanguageMenu::LanguageNameOfCaption(const QString& Caption)
{
    const QMap<QString, QString>& names = LanguageNames();
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        if (it.value().compare(Caption, Qt::CaseInsensitive) == 0)
            return it.key();
    // Unknown captions pass through because AddItem shows the bare language name when the map has
    // no caption: "dutch" stays "dutch".
    return Caption;
}

QString TLanguageMenu::SystemLanguageName(int SystemLanguage)
{
    switch (SystemLanguage) {
    case 1:
        return QStringLiteral("chinese");
    case 2:
        return QStringLiteral("taiwan");
    default:
        return {};
    }
}

void TLanguageMenu::SaveLanguage()
{
    TIniFile ini(AppPaths::ConfigFile());
    const QString current = LanguageState::CurrentLanguage();
    const QString config = QStringLiteral("Config");
    const QString key = QStringLiteral("language");
    // When the key already holds the same language, the file is left untouched.
    if (ini.ValueExists(config, key) && ini.ReadString(config, key, QString()) == current)
        return;
    ini.WriteString(config, key, current);
    ini.UpdateFile();
}

void TLanguageMenu::Build()
{
    FDefaultItem->setEnabled(false);
    const QList<QAction*> entries = FMenu->actions();
    // Works on a copy of the action list, removing the separator and the old language entries
    // before deleting them.
    for (auto i = entries.size() - 1; i >= 0; --i) {
        QAction* entry = entries.at(i);
        if (entry == FDefaultItem)
            continue;
        FMenu->removeAction(entry);
        delete entry;
    }
    const QMap<QString, QString>& languages = LanguageState::GetLanguageList();
    // With no language files there is no separator, and the default command stays disabled.
    if (languages.isEmpty())
        return;
    QAction* separator = FMenu->addSeparator();
    separator->setObjectName(QStringLiteral("mniLanguageSeparator"));
    int i = 0;
    for (auto it = languages.cbegin(); it != languages.cend(); ++it)
        AddItem(kLanguageItemPrefix + QString::number(i++), it.key());
    FDefaultItem->setEnabled(true);
}

QAction* TLanguageMenu::AddItem(const QString& ItemName, const QString& LanguageName)
{
    const QMap<QString, QString>& names = LanguageNames();
    // A '&' in a file name shows as itself: the menu adds no accelerator of its own.
    const QString caption = names.contains(LanguageName) ? names.value(LanguageName) : LanguageName;
    auto* item = new QAction(FOwner);
    item->setObjectName(ItemName);
    item->setText(TModule::EscapeMnemonic(caption));
    item->setProperty("LanguageCaption", caption);
    item->setCheckable(true);
    item->setEnabled(true);
    FGroup->addAction(item);
    FMenu->addAction(item);
    // A match unticks the default command; without one its check is left as it was.
    if (LanguageName.compare(LanguageState::CurrentLanguage(), Qt::CaseInsensitive) == 0) {
        item->setChecked(true);
        FDefaultItem->setChecked(false);
    }
    // The action belongs to FOwner, not to this object; the connection ends when either of them is
    // destroyed.
    connect(item, &QAction::triggered, this, [this, item] { emit itemClicked(item); });
    return item;
}

QString TLanguageMenu::LanguageOfItem(const QAction* Item) const
{
    if (!Item->objectName().startsWith(kLanguageItemPrefix))
        return {};
    return LanguageNameOfCaption(Item->property("LanguageCaption").toString());
}

QAction* TLanguageMenu::ItemOfLanguage(const QString& Name) const
{
    if (Name.isEmpty())
        return nullptr;
    const QList<QAction*> entries = FMenu->actions();
    for (auto i = entries.size() - 1; i >= 0; --i) {
        QAction* entry = entries.at(i);
        const QString language = LanguageOfItem(entry);
        if (!language.isEmpty() && language.compare(Name, Qt::CaseInsensitive) == 0)
            return entry;
    }
    return nullptr;
}

void TLanguageMenu::SyncTicks()
{
    const QString current = LanguageState::CurrentLanguage();
    bool found = false;
    for (QAction* entry : FMenu->actions()) {
        const QString language = LanguageOfItem(entry);
        if (language.isEmpty())
            continue;
        // Only the first entry whose name equals the current one exactly (letter case counts here)
        // is ticked; with an empty or unmatched current language the default command is ticked
        // instead.
        const bool isCurrent = !found && !current.isEmpty() && language == current;
        entry->setChecked(isCurrent);
        found = found || isCurrent;
    }
    if (!found)
        FDefaultItem->setChecked(true);
}

bool TLanguageMenu::Choose(QAction* Item)
{
    const QString name = LanguageNameOfCaption(Item->property("LanguageCaption").toString());
    // Choosing the language already in force loads nothing but resyncs the ticks, which the click
    // may have changed.
    if (name == LanguageState::CurrentLanguage()) {
        SyncTicks();
        return false;
    }
    LanguageState::SetCurrentLanguage(name);
    SyncTicks();
    // Comparing afterwards tells whether SetCurrentLanguage actually took the name.
    return LanguageState::CurrentLanguage() == name;
}
