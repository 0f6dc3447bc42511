#pragma once

#include <QList>
#include <QString>

#include <map>
#include <memory>

class QObject;
class QWidget;
class TfrmBusiness;
class TModule;

// The open modules of the main window: each stored under the name of the command that opened
// it (at most one per name), and listed in the order they were last shown, the most recent
// last. The registry decides which module is meant (by name, by form class and parameters, by
// form, by the tab page in front); the window makes the forms and their tab sheets.
class TModuleRegistry
{
public:
    using TEntries = std::map<QString, std::unique_ptr<TModule>>;

    TModuleRegistry();
    ~TModuleRegistry();
    TModuleRegistry(const TModuleRegistry&) = delete;
    TModuleRegistry& operator=(const TModuleRegistry&) = delete;

    // A module named Name for Form: ImageIndex, then what InitParams set (handed to the form as
    // well); without a title of its own the module takes the form's caption.
    static std::unique_ptr<TModule> MakeModule(const QString& Name, TfrmBusiness* Form, const QString& InitParams,
                                               int ImageIndex);
    // Stores Module under its name; it is listed once it is shown (Promote).
    TModule* Add(std::unique_ptr<TModule> Module);
    // Module was shown: it goes last in the list.
    void Promote(TModule* Module);
    // Takes Module out of the list and the store and hands it over, so its destruction, which may
    // call back into the registry, finds it gone. Null when the store did not hold it.
    std::unique_ptr<TModule> Take(TModule* Module);
    // Takes every module out at once; they go when the result does.
    TEntries TakeAll();

    // The module stored under exactly Name; null when none.
    TModule* Get(const QString& Name) const;
    // The module whose form is of class ClassName (letter case ignored) and, when InitParams is
    // not empty, whose own parameters share one of its pairs (values without regard to case):
    // without parameters the first such module by name, with them the last.
    TModule* ByClassName(const QString& ClassName, const QString& InitParams) const;
    // The listed module whose form is Form; null when none.
    TModule* ByForm(const QObject* Form) const;
    // The module shown on Page (the first control on it); null when Page shows none of them.
    TModule* OnPage(const QWidget* Page) const;
    // The module in front: the one on CurrentPage (the tab in front, null with tabs off or
    // none) when that page holds a control, else the one shown last.
    TModule* Active(const QWidget* CurrentPage) const;

    // Open modules, the most recently shown last.
    const QList<TModule*>& List() const { return FList; }
    int Count() const { return static_cast<int>(FList.size()); }
    bool Contains(const TModule* Module) const;
    TModule* Last() const { return FList.isEmpty() ? nullptr : FList.constLast(); }

    // Every stored module in the order of its name.
    TEntries::const_iterator begin() const { return FEntries.cbegin(); }
    TEntries::const_iterator end() const { return FEntries.cend(); }

private:
    TEntries FEntries;
    QList<TModule*> FList;
};
