#include "localization/ui/PublicHelper.h"

#include "common/Notation.h"
#include "common/Temperature.h"
#include "localization/core/SystemLanguage.h"

// Conversions half of TPublicHelper (the message boxes live in MessageBox.cpp). Each rule has
// its one home below the forms; these names stay for the forms that call them.

double TPublicHelper::ConvertTempC2F(double C)
{
    return Temperature::C2F(C);
}
double TPublicHelper::ConvertTempF2C(double F)
{
    return Temperature::F2C(F);
}
int TPublicHelper::CheckSystemLanguage()
{
    return SystemLanguage::Check();
}
void TPublicHelper::SetSystemLocaleName(const QString& localeName)
{
    SystemLanguage::SetLocaleName(localeName);
}
QString TPublicHelper::ConvertNumberLocal(const QString& number)
{
    return Notation::ToLocal(number);
}
QString TPublicHelper::ConvertNumberStandard(const QString& number)
{
    return Notation::ToStandard(number);
}

QString TPublicHelper::ConvertNumberStandard(long double number)
{
    return Notation::FormatGeneral(static_cast<double>(number));
}

QString TPublicHelper::NumberDecimal()
{
    return Notation::Decimal();
}
QString TPublicHelper::NumberThousand()
{
    return Notation::Thousand();
}

void TPublicHelper::SetNumberSeparators(const QString& decimalSep, const QString& thousandSep)
{
    Notation::SetSeparators(decimalSep, thousandSep);
}

void TPublicHelper::InitNumberSeparators()
{
    Notation::InitFromLocale();
}
