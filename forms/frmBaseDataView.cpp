/*
 * Gives the data view contract its default answers: not busy, empty, not connected, empty file
 * names and commands that do nothing, with CheckBusy reporting ReadBusy alone. The shared options
 * object is acquired lazily by GetSharedOption and released in FormDestroy, which the destructor
 * runs, so each acquire has one release.
 */
#include "forms/frmBaseDataView.h"

#include "localization/core/LanguageOptionAccess.h"

TfrmBaseDataView::TfrmBaseDataView(QWidget* AOwner, QWidget* ADockParent) : TfrmBusiness(AOwner, ADockParent) {}

TfrmBaseDataView::~TfrmBaseDataView()
{
    FormDestroy();
}

bool TfrmBaseDataView::CheckBusy()
{
    return ReadBusy();
}

QString TfrmBaseDataView::SaveData()
{
    return QString();
}

QString TfrmBaseDataView::ExportData()
{
    return QString();
}

void TfrmBaseDataView::ClearData() {}

void TfrmBaseDataView::PrintChart() {}

void TfrmBaseDataView::PrintData() {}

void TfrmBaseDataView::ChangeTempUnit() {}

TOption* TfrmBaseDataView::GetSharedOption()
{
    if (!FOption)
        FOption = LanguageOptionAccess::Acquire();
    return FOption;
}

bool TfrmBaseDataView::ReadBusy() const
{
    return false;
}

bool TfrmBaseDataView::ReadIsEmpty() const
{
    return true;
}

bool TfrmBaseDataView::ReadConnected() const
{
    return false;
}

void TfrmBaseDataView::FormDestroy()
{
    if (FOption) {
        LanguageOptionAccess::Release(FOption);
        // Reset so a second FormDestroy releases nothing.
        FOption = nullptr;
    }
}
