/*
 * Keeps the open modules in two structures: a name-keyed map that owns each TModule, and a list of
 * plain pointers in the order they were shown. Add fills only the map and Promote only the list,
 * so a module is stored before it is listed. Take and TakeAll clear both before handing ownership
 * out, so a destructor that calls back finds the entry gone. Lookups by form and by page go
 * through the list, lookups by name and by class through the map.
 */
#include "app/shell/ModuleRegistry.h"

#include "app/shell/Module.h"
#include "forms/frmBusiness.h"
#include "localization/core/TextUtils.h"

#include <QWidget>

TModuleRegistry::TModuleRegistry() = default;

TModuleRegistry::~TModuleRegistry()
{
    // The forms go while the store is already empty, as when the window closes them all.
    TakeAll();
}

std::unique_ptr<TModule> TModuleRegistry::MakeModule(const QString& Name, TfrmBusiness* Form, const QString& InitParams,
                                                     int ImageIndex)
{
    auto module = std::make_unique<TModule>();
    module->SetName(Name);
    // ImageIndex is set before the parameters, so an ImageIndex in InitParams overrides the
    // argument.
    module->WriteModule(Form);
    module->SetImageIndex(ImageIndex);
    module->WriteInitParams(InitParams);
    if (Form) {
        Form->SetInitParams(module->InitParams());
        if (module->Title().isEmpty())
            module->SetTitle(Form->Caption());
    }
    return module;
}

TModule* TModuleRegistry::Add(std::unique_ptr<TModule> Module)
{
    TModule* added = Module.get();
    // A module under a name already stored replaces the stored one, which its unique_ptr then
    // destroys.
    if (added)
        FEntries[added->Name()] = std::move(Module);
    return added;
}

void TModuleRegistry::Promote(TModule* Module)
{
    FList.removeAll(Module);
    FList.append(Module);
}

std::unique_ptr<TModule> TModuleRegistry::Take(TModule* Module)
{
    // The pointer leaves the list even when the store does not own it.
    FList.removeAll(Module);
    std::unique_ptr<TModule> owned;
    if (!Module)
        return owned;
    const auto found = FEntries.find(Module->Name());
    // The pointer check keeps a different module stored under the same name from being handed out.
    if (found != FEntries.end() && found->second.get() == Module) {
        owned = std::move(found->second);
        FEntries.erase(found);
    }
    return owned;
}

TModuleRegistry::TEntries TModuleRegistry::TakeAll()
{
    TEntries entries;
    entries.swap(FEntries);
    FList.clear();
    return entries;
}

TModule* TModuleRegistry::Get(const QString& Name) const
{
    const auto found = FEntries.find(Name);
    return found == FEntries.end() ? nullptr : found->second.get();
}

TModule* TModuleRegistry::ByClassName(const QString& ClassName, const QString& InitParams) const
{
    TModule* result = nullptr;
    for (const auto& entry : FEntries) {
        TModule* module = entry.second.get();
        // A module whose form is already gone never matches.
        if (!module->Module()
            || QString::fromLatin1(module->Module()->metaObject()->className()).compare(ClassName, Qt::CaseInsensitive)
                   != 0)
            continue;
        if (InitParams.isEmpty())
            return module;
        if (module->InitParams().isEmpty())
            continue;
        // n separators mean n+1 pairs, visited at indices 0 to n; a negative count skips the
        // module.
        const int n = TextUtils::GetSeparatorCount(InitParams, QStringLiteral(";"), false);
        if (n < 0)
            continue;
        for (int i = 0; i <= n; ++i) {
            const QString key = TextUtils::GetSubTextName(InitParams, i);
            const QString value = TextUtils::GetSubTextValue(InitParams, i);
            // The first matching pair settles this module, but the outer loop goes on, so a module
            // later by name replaces the result.
            if (TextUtils::GetParamValue(module->InitParams(), key).compare(value, Qt::CaseInsensitive) == 0) {
                result = module;
                break;
            }
        }
    }
    return result;
}

TModule* TModuleRegistry::ByForm(const QObject* Form) const
{
    for (TModule* module : FList)
        if (module->Module() == Form)
            return module;
    return nullptr;
}

TModule* TModuleRegistry::OnPage(const QWidget* Page) const
{
    if (!Page)
        return nullptr;
    const QList<QWidget*> controls = Page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    // Only the first direct child widget of the page is compared with the forms.
    return controls.isEmpty() ? nullptr : ByForm(controls.constFirst());
}

TModule* TModuleRegistry::Active(const QWidget* CurrentPage) const
{
    // A page without child widgets falls back to the module shown last.
    if (CurrentPage && !CurrentPage->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty())
        return OnPage(CurrentPage);
    return Last();
}

bool TModuleRegistry::Contains(const TModule* Module) const
{
    return FList.contains(const_cast<TModule*>(Module));
}
