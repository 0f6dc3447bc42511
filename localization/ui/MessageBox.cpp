#include "localization/core/LanguageResource.h"
#include "localization/ui/LanguageHelper.h"
#include "localization/ui/PublicHelper.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <memory>

namespace {

TPublicHelper::TMessageBoxAnswerer& Answerer()
{
    static TPublicHelper::TMessageBoxAnswerer answerer;
    return answerer;
}

// The helper that reads section "PUBLIC" of the current language file for every message box.
TLanguageHelper& GetPublicLanguageHelper()
{
    static std::unique_ptr<TLanguageHelper> helper;
    if (!helper) {
        helper = std::make_unique<TLanguageHelper>();
        helper->SetResource(&LanguageState::GetLanguageResource());
        helper->SetSectionName(QStringLiteral("PUBLIC"));
    }
    return *helper;
}

QString GetLanguages(const QString& Key, const QString& Default)
{
    if (Key.isEmpty())
        return Default;
    const TLanguageSectionPtr section = GetPublicLanguageHelper().Section();
    if (!section || section->Count() == 0 || !section->Contains(Key))
        return Default;
    return section->Value(Key, Default);
}

struct TButtonId
{
    QMessageBox::StandardButton Button;
    int Id;
};

// The buttons of each button group of the flags, in the order they appear.
QList<TButtonId> ButtonsOf(int Flags)
{
    using B = QMessageBox;
    switch (Flags & 0x0F) {
    case TPublicHelper::MB_OKCANCEL:
        return {{B::Ok, TPublicHelper::IDOK}, {B::Cancel, TPublicHelper::IDCANCEL}};
    case TPublicHelper::MB_ABORTRETRYIGNORE:
        return {{B::Abort, TPublicHelper::IDABORT},
                {B::Retry, TPublicHelper::IDRETRY},
                {B::Ignore, TPublicHelper::IDIGNORE}};
    case TPublicHelper::MB_YESNOCANCEL:
        return {{B::Yes, TPublicHelper::IDYES}, {B::No, TPublicHelper::IDNO}, {B::Cancel, TPublicHelper::IDCANCEL}};
    case TPublicHelper::MB_YESNO:
        return {{B::Yes, TPublicHelper::IDYES}, {B::No, TPublicHelper::IDNO}};
    case TPublicHelper::MB_RETRYCANCEL:
        return {{B::Retry, TPublicHelper::IDRETRY}, {B::Cancel, TPublicHelper::IDCANCEL}};
    default:
        return {{B::Ok, TPublicHelper::IDOK}};
    }
}

QMessageBox::Icon IconOf(int Flags)
{
    switch (Flags & 0xF0) {
    case TPublicHelper::MB_ICONERROR:
        return QMessageBox::Critical;
    case TPublicHelper::MB_ICONQUESTION:
        return QMessageBox::Question;
    case TPublicHelper::MB_ICONWARNING:
        return QMessageBox::Warning;
    case TPublicHelper::MB_ICONINFORMATION:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

int ShowBox(const QString& Text, const QString& Caption, int Flags)
{
    const QList<TButtonId> buttons = ButtonsOf(Flags);
    QMessageBox box(IconOf(Flags), Caption, Text, QMessageBox::NoButton, QApplication::activeWindow());
    QList<QAbstractButton*> made;
    for (const TButtonId& b : buttons)
        made.append(box.addButton(b.Button));

    int defaultIndex = 0;
    if ((Flags & 0xF00) == TPublicHelper::MB_DEFBUTTON2)
        defaultIndex = 1;
    else if ((Flags & 0xF00) == TPublicHelper::MB_DEFBUTTON3)
        defaultIndex = 2;
    if (defaultIndex >= made.size())
        defaultIndex = 0;
    box.setDefaultButton(qobject_cast<QPushButton*>(made.at(defaultIndex)));

    // Escape and the window's close button give Cancel where there is one, else the last
    // button (OK alone; No of a Yes/No question), never a choice the user did not make safely.
    int escapeIndex = static_cast<int>(made.size()) - 1;
    for (int i = 0; i < buttons.size(); ++i)
        if (buttons.at(i).Button == QMessageBox::Cancel)
            escapeIndex = i;
    box.setEscapeButton(made.at(escapeIndex));

    box.exec();
    const int pressed = static_cast<int>(made.indexOf(box.clickedButton()));
    return buttons.at(pressed >= 0 ? pressed : escapeIndex).Id;
}

} // namespace

int TPublicHelper::MessageBox(const QString& Text, const QString& Caption, int Flags)
{
    const QString caption = Caption.isEmpty()
                                ? GetLanguages(QStringLiteral("Message.MessageBoxTitle"), QStringLiteral("Information"))
                                : Caption;
    // A copy: the answerer may replace itself.
    const TMessageBoxAnswerer answerer = Answerer();
    if (answerer)
        return answerer(Text, caption, Flags);
    return ShowBox(Text, caption, Flags);
}

int TPublicHelper::MessageBox(const QString& Text, int Flags)
{
    return MessageBox(Text, QString(), Flags);
}

void TPublicHelper::SetMessageBoxAnswerer(TMessageBoxAnswerer answerer)
{
    Answerer() = std::move(answerer);
}
