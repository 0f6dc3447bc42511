/*
 * Holds one open form with its descriptive texts; WriteModule decides when the previous form is
 * destroyed and WriteInitParams parses a parameter string into the fields. The form is held
 * through a QPointer, so a form destroyed elsewhere reads as null.
 */
#include "app/shell/Module.h"

#include "forms/frmBusiness.h"
#include "localization/core/TextUtils.h"

TModule::~TModule()
{
    WriteModule(nullptr);
}

void TModule::WriteModule(TfrmBusiness* Value)
{
    // Writing the form already held deletes nothing.
    if (FAutoFreeModule && FModule && FModule.data() != Value)
        delete FModule.data();
    FModule = Value;
}

void TModule::WriteInitParams(const QString& Value)
{
    FInitParams = Value;
    const auto read = [&Value](const char* key, QString& field) {
        const QString name = QString::fromLatin1(key);
        if (TextUtils::ParamExists(Value, name))
            field = TextUtils::GetParamValue(Value, name);
    };
    read("ModuleCategory", FCategory);
    read("ModuleCategoryClass", FCategoryClass);
    read("ModuleTitle", FTitle);
    read("ModuleDesc", FDesc);
    const QString imageKey = QStringLiteral("ImageIndex");
    if (TextUtils::ParamExists(Value, imageKey)) {
        bool ok = false;
        // " 7 " gives 7; "seven" fails the conversion and keeps the old index.
        const int index = TextUtils::GetParamValue(Value, imageKey).trimmed().toInt(&ok, 10);
        if (ok)
            FImageIndex = index;
    }
}

void TModule::Show()
{
    if (!FModule)
        return;
    FModule->show();
    FModule->raise();
}

QString TModule::EscapeMnemonic(const QString& Text)
{
    // "Data View & Analyze" shows as written.
    return QString(Text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}
