#pragma once

#include <QString>

class TUserDialogs;

// Process-wide helpers every form uses: temperature conversions, number notation,
// the system language guess and message boxes with a translated default title.
// The class has no instances. The conversions delegate to common/Temperature.h,
// common/Notation.h and localization/core/SystemLanguage.h, which code below the forms
// calls directly.
class TPublicHelper
{
public:
    TPublicHelper() = delete;

    // --- Number and temperature conversions -------------------------------------------
    // Fahrenheit and Celsius, rounded to one decimal half away from zero.
    static double ConvertTempC2F(double C);
    static double ConvertTempF2C(double F);

    // 0: other, 1: Chinese (PRC, zh_CN), 2: Chinese (Taiwan, zh_TW). Cached for the run.
    static int CheckSystemLanguage();

    // Standard notation ("." decimal, "," thousands) to the user's notation and back.
    static QString ConvertNumberLocal(const QString& number);
    static QString ConvertNumberStandard(const QString& number);
    // A number in the general format in standard notation (25.3 -> "25.3", 1e-05 -> "1E-5").
    static QString ConvertNumberStandard(long double number);

    // The user's separators, read from the locale at start-up.
    static QString NumberDecimal();
    static QString NumberThousand();
    // Tests and start-up set them explicitly; the locale reading happens in InitNumberSeparators.
    static void SetNumberSeparators(const QString& decimalSep, const QString& thousandSep);
    static void InitNumberSeparators();
    // Resets the cached system language (tests) and sets the locale name it is taken from.
    static void SetSystemLocaleName(const QString& localeName);

    // --- Message boxes ----------------------------------------------------------------
    // Windows message box flag values the program passes and compares.
    enum : int {
        MB_OK = 0x00000000,
        MB_OKCANCEL = 0x00000001,
        MB_ABORTRETRYIGNORE = 0x00000002,
        MB_YESNOCANCEL = 0x00000003,
        MB_YESNO = 0x00000004,
        MB_RETRYCANCEL = 0x00000005,
        MB_ICONERROR = 0x00000010,
        MB_ICONQUESTION = 0x00000020,
        MB_ICONWARNING = 0x00000030,
        MB_ICONINFORMATION = 0x00000040,
        MB_DEFBUTTON1 = 0x00000000,
        MB_DEFBUTTON2 = 0x00000100,
        MB_DEFBUTTON3 = 0x00000200,
        IDOK = 1,
        IDCANCEL = 2,
        IDABORT = 3,
        IDRETRY = 4,
        IDIGNORE = 5,
        IDYES = 6,
        IDNO = 7,
    };

    // Asks Dialogs (a form's: TfrmBase::Dialogs()) with a modal message box; an empty Caption
    // takes "Message.MessageBoxTitle" of the language section "PUBLIC", or "Information".
    // Returns the pressed button (IDOK, IDYES...).
    static int MessageBox(TUserDialogs& Dialogs, const QString& Text, const QString& Caption, int Flags);
    static int MessageBox(TUserDialogs& Dialogs, const QString& Text, int Flags);
    // The same through the program's default dialogs, for code that has no form at hand.
    static int MessageBox(const QString& Text, const QString& Caption, int Flags);
    static int MessageBox(const QString& Text, int Flags);
};
