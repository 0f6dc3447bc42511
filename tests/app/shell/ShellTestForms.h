#pragma once

#include "data/ui/frmDataView.h"
#include "forms/frmBaseDataView.h"
#include "localization/ui/PublicHelper.h"

#include <QTimer>

#include <functional>

// A work form whose contract answers are set by the test: busy, empty, connected, and a count
// of unit changes. Its caption is its module title.
class TfrmFakeModule : public TfrmBaseDataView
{
    Q_OBJECT

public:
    explicit TfrmFakeModule(QWidget* AOwner = nullptr, QWidget* ADockParent = nullptr)
        : TfrmBaseDataView(AOwner, ADockParent)
    {
        SetCaption(QStringLiteral("Fake module"));
    }

    bool FBusy = false;
    bool FEmpty = true;
    bool FConnected = false;
    int FUnitChanges = 0;

    bool CheckBusy() override
    {
        if (FBusy)
            TPublicHelper::MessageBox(QStringLiteral("busy: ") + Caption(), TPublicHelper::MB_OK);
        return FBusy;
    }
    void ChangeTempUnit() override { ++FUnitChanges; }

protected:
    bool ReadBusy() const override { return FBusy; }
    bool ReadIsEmpty() const override { return FEmpty; }
    bool ReadConnected() const override { return FConnected; }
};

// A form class for a module: a fake with the given caption.
inline TfrmBase::TFormClass FakeModuleClass(const QString& caption)
{
    return [caption](QWidget* AOwner, QWidget* ADockParent) -> TfrmBase* {
        auto* form = new TfrmFakeModule(AOwner, ADockParent);
        form->SetCaption(caption);
        form->AfterConstruction();
        return form;
    };
}

// A data view the test declares busy, as while it loads or saves a file.
class TfrmBusyDataView : public TfrmDataView
{
    Q_OBJECT

public:
    explicit TfrmBusyDataView(QWidget* AOwner = nullptr, QWidget* ADockParent = nullptr)
        : TfrmDataView(AOwner, ADockParent)
    {
    }

    bool FBusy = false;

    bool CheckBusy() override
    {
        if (FBusy)
            TPublicHelper::MessageBox(QStringLiteral("busy: ") + Caption(), TPublicHelper::MB_OK);
        return FBusy;
    }

protected:
    bool ReadBusy() const override { return FBusy || TfrmDataView::ReadBusy(); }
};

inline TfrmBase::TFormClass BusyDataViewClass(const QString& caption)
{
    return [caption](QWidget* AOwner, QWidget* ADockParent) -> TfrmBase* {
        auto* form = new TfrmBusyDataView(AOwner, ADockParent);
        form->AfterConstruction();
        form->SetCaption(caption);
        return form;
    };
}

// A modal dialog that runs Work once it is shown and then ends with Result.
class TfrmFakeDialog : public TfrmBusiness
{
    Q_OBJECT

public:
    TfrmFakeDialog(QWidget* AOwner, std::function<void()> work, int result)
        : TfrmBusiness(AOwner, nullptr),
          FWork(std::move(work)),
          FResult(result)
    {
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        TfrmBusiness::showEvent(event);
        QTimer::singleShot(0, this, [this] {
            if (FWork)
                FWork();
            SetModalResult(FResult);
        });
    }

private:
    std::function<void()> FWork;
    int FResult;
};

inline TfrmBase::TFormClass FakeDialogClass(const std::function<void()>& work, int result)
{
    return [work, result](QWidget* AOwner, QWidget*) -> TfrmBase* {
        auto* form = new TfrmFakeDialog(AOwner, work, result);
        form->AfterConstruction();
        return form;
    };
}
