/*
 * Implements the language layer of the work forms. The language helper is built on first use,
 * bound to the shared language resource and this form, and reused for every later look-up;
 * FormCreate sets the edit mode and applies the language once the base creation has run.
 * GetLanguages falls back to Default for an empty key, a missing or empty section, or an absent
 * key.
 */
#include "forms/frmBusiness.h"

#include "localization/core/TextUtils.h"
#include "localization/ui/LanguageHelper.h"

TfrmBusiness::TfrmBusiness(QWidget* AOwner, QWidget* ADockParent) : TfrmBusinessBase(AOwner, ADockParent) {}

TfrmBusiness::~TfrmBusiness() = default;

TLanguageHelper* TfrmBusiness::GetLanguageHelper() const
{
    if (!FLanguageHelper) {
        FLanguageHelper = std::make_unique<TLanguageHelper>();
        FLanguageHelper->SetResource(&LanguageState::GetLanguageResource());
        FLanguageHelper->SetComponent(const_cast<TfrmBusiness*>(this));
    }
    return FLanguageHelper.get();
}

void TfrmBusiness::LoadLanguage()
{
    GetLanguageHelper()->Apply();
    LanguageLoaded();
}

QString TfrmBusiness::GetLanguages(const QString& Key, const QString& Default) const
{
    if (Key.isEmpty())
        return Default;
    const TLanguageSectionPtr section = GetLanguageHelper()->Section();
    if (!section || section->Count() == 0 || !section->Contains(Key))
        return Default;
    return section->Value(Key, Default);
}

QString TfrmBusiness::FormatLanguages(const QString& Key, const QString& Default, const QStringList& Args) const
{
    return TextUtils::FillPlaceholders(GetLanguages(Key, Default), Default, Args);
}

void TfrmBusiness::FormModelChanged()
{
    TfrmBusinessBase::FormModelChanged();
}

void TfrmBusiness::InitParamsChanged()
{
    TfrmBusinessBase::InitParamsChanged();
}

void TfrmBusiness::FormCreate()
{
    TfrmBusinessBase::FormCreate();
    // The base FormCreate already sets dfmEdit, so this write finds the same value and calls no
    // FormModelChanged.
    WriteFormModel(TDataFormMode::dfmEdit);
    LoadLanguage();
}

void TfrmBusiness::FormClose(bool& Action)
{
    TfrmBusinessBase::FormClose(Action);
    // A copy: the handler may destroy this form, and with it the slot.
    const TNotifyEvent notify = FFreeMainFormRef;
    notify(this);
}
