#pragma once

#include "settings/core/OptionsModel.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QEventLoop;
class TUserDialogs;

// Root of every window of the program: a form that can be embedded into any container
// widget (it then fills the container and takes its background colour) or float as a window
// of its own, that can run one of its own actions, buttons or menu items by component name,
// and that can be shown modally.
//
// Creation runs in two steps, as the forms expect: the constructor builds the layout (the
// form's components, each with its objectName), then Create() embeds the form into the dock
// parent and only afterwards runs the creation handlers (FormCreate of every class, base
// first), so the language is applied to a form that is already in place. Always create forms
// through TfrmBase::Create<T>() or a TFormClass; a form built with `new` directly must call
// AfterConstruction() itself.
//
// Every class of the chain, and every form deriving from it, declares Q_OBJECT: the class name
// names the form's language section.
class TfrmBase : public QWidget
{
    Q_OBJECT

public:
    // The platform's modal results.
    enum : int { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7 };

    // AOwner owns and finally destroys the form; ADockParent, when not null, is the container
    // the form is embedded into. Call through Create<T>(), which also runs the creation handlers.
    explicit TfrmBase(QWidget* AOwner = nullptr, QWidget* ADockParent = nullptr);
    ~TfrmBase() override;

    // Creates a form of class T owned by AOwner, embedded into ADockParent when that is not
    // null, with its creation handlers run.
    template <class T>
    static T* Create(QWidget* AOwner, QWidget* ADockParent = nullptr)
    {
        T* form = new T(AOwner, ADockParent);
        form->AfterConstruction();
        return form;
    }

    // The same, asking the user through Dialogs (see SetDialogs) from its creation handlers on.
    template <class T>
    static T* Create(QWidget* AOwner, QWidget* ADockParent, std::shared_ptr<TUserDialogs> Dialogs)
    {
        T* form = new T(AOwner, ADockParent);
        form->SetDialogs(std::move(Dialogs));
        form->AfterConstruction();
        return form;
    }

    // A class reference: creates a form of one class, so a caller can create any form class.
    using TFormClass = std::function<TfrmBase*(QWidget* AOwner, QWidget* ADockParent)>;
    template <class T>
    static TFormClass FormClass()
    {
        return [](QWidget* AOwner, QWidget* ADockParent) -> TfrmBase* { return Create<T>(AOwner, ADockParent); };
    }

    // Embeds the form into ADockParent (if given), then runs the creation handlers. Runs once;
    // later calls do nothing.
    void AfterConstruction();
    bool Created() const { return FCreated; }

    // Embeds the form into AParent: it becomes the form's parent and the form fills it.
    virtual bool ManualDockForm(QWidget* AParent);
    // Takes the form out of its container and shows it as a window of its own, centred on the
    // screen, keeping its size.
    virtual void ManualFloatForm();

    // Runs the form's own action, button or menu item named AObjectName (letter case ignored):
    // a linked action is executed, otherwise the button or menu item is clicked. False when no
    // such component exists or it is of another kind.
    virtual bool CallObjectMethod(const QString& AObjectName);

    // True while the form is shown modally by ShowModal().
    bool IsShowModal() const { return FModalLoop != nullptr; }
    // True when the form has a parent widget, that is, when it is embedded.
    bool IsDock() const { return parentWidget() != nullptr && !isWindow(); }

    // When true, closing the form destroys it (later, once the close has finished).
    bool AutoFree() const { return FAutoFree; }
    void SetAutoFree(bool Value) { FAutoFree = Value; }

    // Shows the form as a modal window and returns its modal result once it is closed or its
    // modal result is set. A form embedded somewhere is floated first.
    int ShowModal();
    int ModalResult() const { return FModalResult; }
    // A non-zero modal result ends a running ShowModal().
    void SetModalResult(int Value);

    // The form's caption, i.e. its window title.
    QString Caption() const { return windowTitle(); }
    void SetCaption(const QString& Value) { setWindowTitle(Value); }

    QWidget* Owner() const { return FOwner.data(); }

    // What the form asks the user through the system's dialogs (files, message boxes, colours,
    // addresses, questions put by forms): the dialogs handed to it, else those of its owner or
    // of the form it is embedded into, else the program's default, the real dialogs.
    TUserDialogs& Dialogs() const;
    // Hands the form its dialogs; null returns it to its owner's.
    void SetDialogs(std::shared_ptr<TUserDialogs> Dialogs);
    // The options the form reads: the model it was given, else the one of the form that owns
    // it (given when the form is made), else the shared options. Give a model before
    // AfterConstruction when the creation handlers read the options.
    TOptionsModel* OptionsModel() const;
    void SetOptionsModel(TOptionsModel* Model) { FOptionsModel = Model; }
    // The current value of OptionsModel().
    const TOptionValues& Options() const;

protected:
    virtual void BeforeDockForm() {}
    // Takes over the parent's background colour.
    virtual void AfterDockForm();

    // Creation handler; every override calls the inherited one first.
    virtual void FormCreate();
    // Close query: set CanClose to false to keep the form open.
    virtual void FormCloseQuery(bool& CanClose);
    // Close handler. Action is true when the form should be destroyed after the close.
    // Every override calls the inherited one first.
    virtual void FormClose(bool& Action);

    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FillDockParent();
    void DetachFromDockParent();

    QPointer<QWidget> FOwner;
    QPointer<QWidget> FInitialDockParent;
    QPointer<QWidget> FDockParent;
    bool FAutoFree = false;
    bool FCreated = false;
    int FModalResult = mrNone;
    QEventLoop* FModalLoop = nullptr;
    std::shared_ptr<TUserDialogs> FDialogs;
    mutable QPointer<TOptionsModel> FOptionsModel;
};
