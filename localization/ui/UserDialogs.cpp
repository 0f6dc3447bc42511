/*
 * Implements TUserDialogs with Qt's standard dialogs. ButtonsOf and IconOf turn the Windows-style
 * MB_ flags into QMessageBox buttons and icons, and MessageBox maps the button clicked back to an
 * ID value. System() hands out one shared instance. OpenUrl lets an address reach the desktop only
 * when IsOpenableUrl or IsManualPage accepts it.
 */
#include "localization/ui/UserDialogs.h"

#include "common/AppPaths.h"
#include "localization/ui/PublicHelper.h"

#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

namespace {

struct TButtonId
{
    QMessageBox::StandardButton Button;
    int Id;
};

// The buttons of each button group of the flags, in the order they appear.
QList<TButtonId> ButtonsOf(int Flags)
{
    using B = QMessageBox;
    // Only the low four bits choose the buttons. MB_OK and any value not listed give a lone OK;
    // for example, MB_YESNO|MB_ICONQUESTION (0x24) masks to 4, which gives Yes then No.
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
    // Bits 4 to 7 choose the icon independently of the buttons: 0x24 masks to 0x20, which gives
    // Question.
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

// The platform's dialogs.
class TSystemDialogs final : public TUserDialogs
{
public:
    QString ChooseFile(QWidget* Parent, const TFileRequest& Request) override
    {
        QFileDialog dialog(Parent, QString(), Request.Folder);
        dialog.setAcceptMode(Request.Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        // Saving accepts a name that does not exist yet, while opening requires an existing file.
        dialog.setFileMode(Request.Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        dialog.setNameFilter(Request.Filter);
        if (!Request.DefaultSuffix.isEmpty())
            dialog.setDefaultSuffix(Request.DefaultSuffix);
        // The overwrite question is the caller's.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
        // Only the first selection is returned, because the dialog is never put into a multi-file
        // mode.
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            return dialog.selectedFiles().constFirst();
        return {};
    }

    int MessageBox(const QString& Text, const QString& Caption, int Flags) override
    {
        const QList<TButtonId> buttons = ButtonsOf(Flags);
        QMessageBox box(IconOf(Flags), Caption, Text, QMessageBox::NoButton, QApplication::activeWindow());
        // The buttons in made are in the same order as in buttons, so one index serves both lists.
        QList<QAbstractButton*> made;
        for (const TButtonId& b : buttons)
            made.append(box.addButton(b.Button));

        int defaultIndex = 0;
        // Bits 8 to 11 pick the default button.
        if ((Flags & 0xF00) == TPublicHelper::MB_DEFBUTTON2)
            defaultIndex = 1;
        else if ((Flags & 0xF00) == TPublicHelper::MB_DEFBUTTON3)
            defaultIndex = 2;
        // A default beyond the buttons falls back to the first one. For example,
        // MB_YESNO|MB_DEFBUTTON3 asks for index 2 of two buttons, so Yes becomes the default.
        if (defaultIndex >= made.size())
            defaultIndex = 0;
        // addButton returns a QAbstractButton, while setDefaultButton takes a QPushButton.
        box.setDefaultButton(qobject_cast<QPushButton*>(made.at(defaultIndex)));

        // Escape and the window's close button give Cancel where there is one, else the last
        // button (OK alone; No of a Yes/No question), never a choice the user did not make safely.
        int escapeIndex = static_cast<int>(made.size()) - 1;
        for (int i = 0; i < buttons.size(); ++i)
            if (buttons.at(i).Button == QMessageBox::Cancel)
                escapeIndex = i;
        box.setEscapeButton(made.at(escapeIndex));

        box.exec();
        // When the box closes without one of these buttons (clickedButton not found, index -1),
        // the escape button's ID is returned.
        const int pressed = static_cast<int>(made.indexOf(box.clickedButton()));
        return buttons.at(pressed >= 0 ? pressed : escapeIndex).Id;
    }

    std::optional<QColor> ChooseColor(const QColor& Current, QWidget* Parent) override
    {
        // An invalid colour is how the dialog reports that the user cancelled.
        const QColor picked = QColorDialog::getColor(Current, Parent);
        if (!picked.isValid())
            return std::nullopt;
        return picked;
    }

    bool OpenUrl(const QUrl& Url) override
    {
        // The address is checked first, so a refused URL never reaches QDesktopServices.
        return (IsOpenableUrl(Url) || IsManualPage(Url)) && QDesktopServices::openUrl(Url);
    }

    // The real dialogs put no question of their own; they just show the form, and Form itself goes
    // unused.
    bool AskForm(QWidget&, const std::function<bool()>& ShowModal) override { return ShowModal(); }
};

} // namespace

TUserDialogs::~TUserDialogs() = default;

std::shared_ptr<TUserDialogs> TUserDialogs::System()
{
    // Built on the first call. Every later call returns a share of the same object.
    static const std::shared_ptr<TUserDialogs> dialogs = std::make_shared<TSystemDialogs>();
    return dialogs;
}

bool TUserDialogs::IsOpenableUrl(const QUrl& Url)
{
    // The scheme is compared in lower case, so "HTTPS:" also passes.
    const QString scheme = Url.scheme().toLower();
    return Url.isValid()
           && (scheme == QLatin1String("mailto") || scheme == QLatin1String("http")
               || scheme == QLatin1String("https"));
}

bool TUserDialogs::IsManualPage(const QUrl& Url)
{
    // A URL carrying a query is refused even when it points at a manual page.
    if (!Url.isValid() || !Url.isLocalFile() || Url.hasQuery())
        return false;
    const QFileInfo page(Url.toLocalFile());
    if (!page.isFile() || page.suffix().compare(QLatin1String("html"), Qt::CaseInsensitive) != 0)
        return false;
    // Links and ".." are resolved first: only a file that really lies in a manual folder counts.
    const QString file = page.canonicalFilePath();
    for (const QString& dir : AppPaths::DataDirs()) {
        // A data directory without a manual folder canonicalises to an empty string and is
        // skipped. The trailing "/" keeps a sibling folder such as "manual2" from matching.
        const QString manual = QFileInfo(dir + QStringLiteral("/manual")).canonicalFilePath();
        if (!manual.isEmpty() && file.startsWith(manual + QLatin1Char('/')))
            return true;
    }
    return false;
}
