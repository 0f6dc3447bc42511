/*
 * Tests for the module registry. A module is stored by name when added, but it is listed only once
 * it is promoted, and the list keeps the order in which modules were last shown. Taking a module
 * out removes it from the name lookup and from the list together, and its form is destroyed only
 * after it has left the registry. The tests also cover how MakeModule reads the title and image
 * from the parameters, and the lookups by form class and parameters, by tab page and by form.
 */
#include "app/shell/ModuleRegistry.h"

#include "app/shell/Module.h"
#include "support/TestHelpers.h"
#include "tests/app/shell/ShellFixture.h"
#include "tests/app/shell/ShellTestForms.h"

#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Modules without forms: what the registry stores and lists, and in which order.
std::unique_ptr<TModule> Bare(const char* name)
{
    auto module = std::make_unique<TModule>();
    module->SetName(QString::fromLatin1(name));
    return module;
}

// Keeps the list order, so comparing against an expected QStringList checks the order as well as
// which modules are present.
QStringList Names(const QList<TModule*>& modules)
{
    QStringList names;
    for (const TModule* module : modules)
        names << module->Name();
    return names;
}

// The page is passed as both factory arguments, so the form sits on that page. With a null page
// the form has no parent and is deleted by its module. qobject_cast yields null if the factory
// made anything other than a TfrmBusiness.
TfrmBusiness* FakeForm(QWidget* page, const QString& caption = QStringLiteral("Fake module"))
{
    return qobject_cast<TfrmBusiness*>(FakeModuleClass(caption)(page, page));
}

// A form of another class, so the ByClassName cases can tell the classes apart.
TfrmBusiness* FakeDialog()
{
    return qobject_cast<TfrmBusiness*>(FakeDialogClass({}, 0)(nullptr, nullptr));
}

class ModuleRegistryTest : public TShellFixture
{};

TEST_F(ModuleRegistryTest, ModulesAreListedInTheOrderTheyWereLastShown)
{
    TModuleRegistry registry;
    TModule* open = registry.Add(Bare("actOpen"));
    TModule* import = registry.Add(Bare("actImport"));
    TModule* measure = registry.Add(Bare("actRealTimeMeasure"));
    // Stored, but listed only once shown.
    EXPECT_EQ(registry.Get(QStringLiteral("actImport")), import);
    EXPECT_EQ(registry.Count(), 0);
    EXPECT_EQ(registry.Last(), nullptr);
    EXPECT_EQ(registry.Get(QStringLiteral("actopen")), nullptr) << "the name is matched exactly";

    // Promoting moves a module to the end of the list and never adds a duplicate. open, import and
    // measure give [open, import, measure]. Promoting open again gives [import, measure, open].
    for (TModule* module : {open, import, measure, open})
        registry.Promote(module);
    EXPECT_EQ(Names(registry.List()), QStringList({"actImport", "actRealTimeMeasure", "actOpen"}));
    EXPECT_EQ(registry.Last(), open);
    EXPECT_TRUE(registry.Contains(import));

    // Take hands ownership back to the caller. The module then leaves the list and the name
    // lookup, so a second Take of the same pointer returns null.
    std::unique_ptr<TModule> taken = registry.Take(measure);
    EXPECT_EQ(taken.get(), measure);
    EXPECT_EQ(Names(registry.List()), QStringList({"actImport", "actOpen"}));
    EXPECT_EQ(registry.Get(QStringLiteral("actRealTimeMeasure")), nullptr);
    EXPECT_FALSE(registry.Contains(measure));
    EXPECT_EQ(registry.Take(measure), nullptr) << "taken once";

    // The stored modules by name, for the commands that reach every one of them.
    QStringList stored;
    for (const auto& entry : registry)
        stored << entry.first;
    EXPECT_EQ(stored, QStringList({"actImport", "actOpen"}));

    // TakeAll returns what was left after the earlier Take, which is two entries, and leaves the
    // registry empty.
    const TModuleRegistry::TEntries all = registry.TakeAll();
    EXPECT_EQ(all.size(), 2u);
    EXPECT_EQ(registry.Count(), 0);
    EXPECT_EQ(registry.Get(QStringLiteral("actOpen")), nullptr);
}

// A form's destruction may call back into the registry: by then its module is gone from it,
// whether it was closed alone, with all the others, or with the registry.
TEST_F(ModuleRegistryTest, AFormGoesOnlyOnceItsModuleIsOutOfTheRegistry)
{
    // Held by a unique_ptr so that destroying the registry itself can be tested at the end.
    auto registry = std::make_unique<TModuleRegistry>();
    QStringList seen;
    const auto watch = [&seen](TModuleRegistry* owner, const char* name) {
        TModule* module = owner->Add(
            TModuleRegistry::MakeModule(QString::fromLatin1(name), FakeForm(nullptr), QString(), -1));
        owner->Promote(module);
        // Runs while the form is being destroyed. It records whether the registry still finds the
        // module by name and how many modules it lists. Every "stored 0" shows the module had
        // already left.
        QObject::connect(module->Module(), &QObject::destroyed, [owner, &seen, name] {
            seen << QStringLiteral("%1 stored %2 listed %3")
                        .arg(QLatin1String(name))
                        .arg(owner->Get(QString::fromLatin1(name)) != nullptr)
                        .arg(owner->Count());
        });
        return module;
    };
    TModule* one = watch(registry.get(), "one");
    watch(registry.get(), "two");
    watch(registry.get(), "three");
    // Destroying the taken module destroys its form while two and three are still listed, hence
    // "listed 2".
    registry->Take(one).reset();
    ASSERT_EQ(seen, QStringList({"one stored 0 listed 2"}));
    // TakeAll has already emptied the registry before clearing the returned entries destroys the
    // forms of two and three, hence "listed 0".
    registry->TakeAll().clear();
    // Sorted because the order in which the two forms are destroyed is not part of the check.
    seen.sort();
    EXPECT_EQ(seen, QStringList({"one stored 0 listed 2", "three stored 0 listed 0", "two stored 0 listed 0"}));

    seen.clear();
    watch(registry.get(), "four");
    watch(registry.get(), "five");
    // The registry's own destruction must also drop its modules from lookup before their forms go.
    registry.reset();
    seen.sort();
    EXPECT_EQ(seen, QStringList({"five stored 0 listed 0", "four stored 0 listed 0"}));
}

TEST_F(ModuleRegistryTest, AModuleTakesItsTitleAndImageFromItsParameters)
{
    struct Case
    {
        const char* params;
        const char* title;
        int image;
    };
    // Empty parameters keep the form's caption and the default image 3 passed to MakeModule. Keys
    // match without regard to case. A non-numeric ImageIndex falls back to the default 3.
    const Case cases[] = {
        {"", "Fake caption", 3},
        {"ModuleTitle=Own title;ImageIndex=7", "Own title", 7},
        {"moduletitle=Lower keys;imageindex=8", "Lower keys", 8},
        {"ImageIndex=seven", "Fake caption", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params);
        TfrmBusiness* form = FakeForm(nullptr, QStringLiteral("Fake caption"));
        // Becomes null once the form is deleted, which shows that leaving the inner block with the
        // module deletes its form.
        const QPointer<TfrmBusiness> watched(form);
        const QString params = QString::fromUtf8(c.params);
        {
            std::unique_ptr<TModule> module = TModuleRegistry::MakeModule(QStringLiteral("actImport"), form, params, 3);
            EXPECT_EQ(module->Name(), QStringLiteral("actImport"));
            EXPECT_EQ(module->Module(), form);
            EXPECT_EQ(module->Title(), QString::fromUtf8(c.title));
            EXPECT_EQ(module->ImageIndex(), c.image);
            EXPECT_EQ(module->InitParams(), params);
            EXPECT_EQ(form->InitParams(), params) << "the form has its parameters too";
        }
        EXPECT_TRUE(watched.isNull()) << "the module owns its form";
    }
}

TEST_F(ModuleRegistryTest, AModuleIsFoundByTheClassOfItsFormAndItsParameters)
{
    TModuleRegistry registry;
    const auto add = [&registry](const char* name, TfrmBusiness* form, const char* params) {
        registry.Add(TModuleRegistry::MakeModule(QString::fromLatin1(name), form, QString::fromLatin1(params), -1));
    };
    add("a", FakeForm(nullptr), "Channel=1;Probe=x");
    add("b", FakeForm(nullptr), "Channel=2");
    add("c", FakeDialog(), "");
    add("d", FakeForm(nullptr), "");
    add("e", FakeForm(nullptr), "Channel=1");
    // f has no form, so no class lookup may ever return it.
    registry.Add(Bare("f"));

    struct Case
    {
        const char* className;
        const char* params;
        const char* found; // empty: none
    };
    // The class name is matched without regard to case, as the first case shows. For
    // "Channel=9;Probe=x" only Probe=x is shared, with a, so a is found although no Channel value
    // matches.
    const Case cases[] = {
        {"tfrmfakemodule", "", "a"},          // without parameters the first by name
        {"TfrmFakeModule", "Channel=2", "b"}, // one shared pair
        {"TfrmFakeModule", "Probe=X", "a"},   // values without regard to case
        {"TfrmFakeModule", "Channel=9;Probe=x", "a"},
        {"TfrmFakeModule", "Channel=1", "e"}, // with parameters the last by name
        {"TfrmFakeModule", "Channel=3", ""},
        {"TfrmFakeDialog", "", "c"},
        {"TfrmFakeDialog", "Channel=1", ""}, // a module without parameters shares none
        {"TfrmDataView", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.className) + " " + c.params);
        TModule* found = registry.ByClassName(QString::fromLatin1(c.className), QString::fromLatin1(c.params));
        EXPECT_EQ(found ? found->Name() : QString(), QString::fromLatin1(c.found));
    }
}

TEST_F(ModuleRegistryTest, TheModuleInFrontIsTheOneOnTheTabInFrontElseTheLastShown)
{
    QWidget tabs;
    auto* pageA = new QWidget(&tabs);
    auto* pageB = new QWidget(&tabs);
    auto* emptyPage = new QWidget(&tabs);
    auto* foreignPage = new QWidget(&tabs);
    // A child that belongs to no module, so this page holds something that is not a module form.
    new QWidget(foreignPage);
    TModuleRegistry registry;
    // With nothing stored, Active has no module to fall back on and returns null.
    EXPECT_EQ(registry.Active(nullptr), nullptr);

    TModule* a = registry.Add(TModuleRegistry::MakeModule(QStringLiteral("a"), FakeForm(pageA), QString(), -1));
    TModule* b = registry.Add(TModuleRegistry::MakeModule(QStringLiteral("b"), FakeForm(pageB), QString(), -1));
    registry.Promote(a);
    registry.Promote(b);
    // A null page or a page without a child falls back to the last shown module, b. A page with a
    // module form yields that module.
    EXPECT_EQ(registry.Active(nullptr), b) << "tabs off";
    EXPECT_EQ(registry.Active(emptyPage), b);
    EXPECT_EQ(registry.Active(pageA), a);
    EXPECT_EQ(registry.Active(foreignPage), nullptr) << "a page of something else shows no module";
    // Unlike Active, OnPage does not fall back, so an empty page gives null.
    EXPECT_EQ(registry.OnPage(pageB), b);
    EXPECT_EQ(registry.OnPage(emptyPage), nullptr);
    EXPECT_EQ(registry.ByForm(a->Module()), a);
    // A widget that is not any module's form yields null.
    EXPECT_EQ(registry.ByForm(&tabs), nullptr);
}

} // namespace
