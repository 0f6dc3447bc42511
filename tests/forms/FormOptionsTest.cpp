// Forms read the options of the model they were given when they were made: their own, their
// owner's, or the shared options.

#include "FormTestForms.h"
#include "localization/ui/LanguageTestEnv.h"
#include "settings/core/Option.h"

#include <gtest/gtest.h>

#include <memory>

TEST(FormOptionsTest, AFormReadsTheModelItWasGivenOrItsOwnersOrTheSharedOne)
{
    TLanguageTestEnv env({}, false);
    TOptionValues fahrenheit;
    fahrenheit.TempUnit = TTempUnit::Fahrenheit;
    fahrenheit.CompanyName = QStringLiteral("Given");
    auto given = std::make_unique<TOptionsModel>(fahrenheit);

    std::unique_ptr<TfrmProbe> alone(TfrmBase::Create<TfrmProbe>(nullptr));
    EXPECT_EQ(alone->OptionsModel(), TOption::Shared()->Model());
    EXPECT_EQ(alone->Options(), TOption::Shared()->Value());

    auto owner = std::make_unique<TfrmProbe>();
    owner->SetOptionsModel(given.get());
    owner->AfterConstruction();
    EXPECT_EQ(owner->Options().CompanyName, QStringLiteral("Given"));
    // A form made inside the owner (in one of its panels) reads the owner's model.
    auto* panel = new QWidget(owner.get());
    TfrmProbe* owned = TfrmBase::Create<TfrmProbe>(panel, panel);
    EXPECT_EQ(owned->OptionsModel(), given.get());
    EXPECT_EQ(owned->Options().TempUnit, TTempUnit::Fahrenheit);

    // A change of the model shows at once; the shared options stay as they are.
    const TOptionValues shared = TOption::Shared()->Value();
    TOptionValues changed = given->Value();
    changed.CompanyName = QStringLiteral("Changed");
    given->SetValue(changed);
    EXPECT_EQ(owned->Options().CompanyName, QStringLiteral("Changed"));
    EXPECT_EQ(alone->Options(), shared);

    // A model that goes leaves the form with the shared options.
    given.reset();
    EXPECT_EQ(owned->OptionsModel(), TOption::Shared()->Model());
}
