#pragma once

#include "forms/frmBusiness.h"

#include <QPointer>
#include <QString>

// One open work form of the main window: the registry key (the name of the command that
// opened it), the form, and the texts shown for it. With AutoFreeModule (the default) the
// module owns its form and destroys it together with itself.
class TModule
{
public:
    TModule() = default;
    virtual ~TModule();
    TModule(const TModule&) = delete;
    TModule& operator=(const TModule&) = delete;

    QString Name() const { return FName; }
    void SetName(const QString& Value) { FName = Value; }

    TfrmBusiness* Module() const { return FModule.data(); }
    // Destroys the form held so far (when AutoFreeModule), then keeps Value.
    void WriteModule(TfrmBusiness* Value);

    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int Value) { FImageIndex = Value; }
    QString Title() const { return FTitle; }
    void SetTitle(const QString& Value) { FTitle = Value; }
    QString Desc() const { return FDesc; }
    void SetDesc(const QString& Value) { FDesc = Value; }

    QString InitParams() const { return FInitParams; }
    // Keeps Value and takes ModuleCategory, ModuleCategoryClass, ModuleTitle, ModuleDesc and
    // ImageIndex from it (keys in any letter case); absent keys, and an ImageIndex that is not a
    // number, leave their field as it is.
    void WriteInitParams(const QString& Value);

    QString Remark() const { return FRemark; }
    void SetRemark(const QString& Value) { FRemark = Value; }
    bool AutoFreeModule() const { return FAutoFreeModule; }
    void SetAutoFreeModule(bool Value) { FAutoFreeModule = Value; }
    int ZOrder() const { return FZOrder; }
    void SetZOrder(int Value) { FZOrder = Value; }
    QString Category() const { return FCategory; }
    void SetCategory(const QString& Value) { FCategory = Value; }
    QString CategoryClass() const { return FCategoryClass; }
    void SetCategoryClass(const QString& Value) { FCategoryClass = Value; }

    // Shows the form and raises it above the other controls of its parent.
    void Show();

    // A title or file name shown as written in a menu or tab: "&" is no accelerator mark.
    static QString EscapeMnemonic(const QString& Text);

private:
    QString FName;
    QPointer<TfrmBusiness> FModule;
    int FImageIndex = -1;
    QString FTitle;
    QString FDesc;
    QString FInitParams;
    QString FRemark;
    bool FAutoFreeModule = true;
    int FZOrder = 0;
    QString FCategory;
    QString FCategoryClass;
};
