/*
 * Holds the current options and emits changed() only on a real difference; ChooseView swaps in
 * just the view choices and then asks the keeper, when set, to write them.
 */
#include "settings/core/OptionsModel.h"

TOptionsModel::TOptionsModel(const TOptionValues& value, QObject* parent) : QObject(parent), FValue(value) {}

void TOptionsModel::SetValue(const TOptionValues& value)
{
    if (value == FValue)
        return;
    const TOptionValues before = FValue;
    FValue = value;
    const TOptionValues after = FValue; // a receiver may set another value
    emit changed(before, after);
}

bool TOptionsModel::ChooseView(const TViewChoices& view)
{
    TOptionValues value = FValue;
    value.View = view;
    SetValue(value);
    return !FKeeper || FKeeper(FValue);
}
