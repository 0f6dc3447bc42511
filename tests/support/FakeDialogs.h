#pragma once

// Dialogs a test hands to the form or window under test instead of the real ones. Header only
// and for GUI tests.
#ifndef IRT_TEST_GUI
#error "FakeDialogs.h is for the GUI tests"
#endif

#include "localization/ui/PublicHelper.h"
#include "localization/ui/UserDialogs.h"

#include <QColor>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

// Every question goes to the test's answer for it. Without one a file or colour question is
// cancelled, a message box is answered OK, an address is not opened and a form is closed
// without OK. The texts of all message boxes are kept in Messages, the addresses asked for in
// Urls.
class TFakeDialogs : public TUserDialogs
{
public:
    using TFileAnswer = std::function<QString(QWidget* Parent, const TFileRequest& Request)>;
    using TMessageAnswer = std::function<int(const QString& Text, const QString& Caption, int Flags)>;
    using TColorAnswer = std::function<std::optional<QColor>(const QColor& Current, QWidget* Parent)>;
    using TUrlAnswer = std::function<bool(const QUrl& Url)>;
    using TFormAnswer = std::function<bool(QWidget& Form)>;

    static std::shared_ptr<TFakeDialogs> Make() { return std::make_shared<TFakeDialogs>(); }

    // The file question answered from the dialog's kind (save or open) and filter alone.
    void AnswerFiles(const std::function<QString(QWidget* Parent, bool Save, const QString& Filter)>& Answer)
    {
        OnFile = [Answer](QWidget* parent, const TFileRequest& request) {
            return Answer(parent, request.Save, request.Filter);
        };
    }

    QString ChooseFile(QWidget* Parent, const TFileRequest& Request) override
    {
        return OnFile ? OnFile(Parent, Request) : QString();
    }
    int MessageBox(const QString& Text, const QString& Caption, int Flags) override
    {
        Messages << Text;
        return OnMessage ? OnMessage(Text, Caption, Flags) : int(TPublicHelper::IDOK);
    }
    std::optional<QColor> ChooseColor(const QColor& Current, QWidget* Parent) override
    {
        return OnColor ? OnColor(Current, Parent) : std::nullopt;
    }
    bool OpenUrl(const QUrl& Url) override
    {
        Urls << Url.toString();
        return OnUrl ? OnUrl(Url) : false;
    }
    bool AskForm(QWidget& Form, const std::function<bool()>&) override { return OnForm ? OnForm(Form) : false; }

    // The answers; each may be empty.
    TFileAnswer OnFile;
    TMessageAnswer OnMessage;
    TColorAnswer OnColor;
    TUrlAnswer OnUrl;
    TFormAnswer OnForm;

    QStringList Messages;
    QStringList Urls;
};
