/*
 * Implements the base form: AfterConstruction docks the form into its initial container or centres
 * the window on its screen, then runs FormCreate once. A docked form is a child of its container
 * and filters the container's events to refill it on each resize; floating undoes this and makes
 * the form a centred window of its owner. ShowModal runs a local event loop that closeEvent,
 * SetModalResult and the destructor end through FModalLoop.
 */
#include "forms/frmBase.h"

#include "localization/ui/LanguageHelper.h"
#include "localization/ui/UserDialogs.h"
#include "settings/core/Option.h"

#include <QAbstractButton>
#include <QAction>
#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QToolButton>

namespace {

// Falls back to the primary screen, and to a fixed 1024x768 rectangle at the origin when no screen
// is found at all.
QRect ScreenRectFor(const QWidget* Widget)
{
    QScreen* screen = Widget->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

// A rectangle of Size centred on Screen (divisions truncate).
QRect CentredRect(const QRect& Screen, const QSize& Size)
{
    // For a 1920x1080 screen at the origin and an 801x600 form: left = 1119 / 2 = 559, top = 480 /
    // 2 = 240; a form 2000 wide gets left = -40.
    const int left = Screen.left() + (Screen.width() - Size.width()) / 2;
    const int top = Screen.top() + (Screen.height() - Size.height()) / 2;
    return QRect(left, top, Size.width(), Size.height());
}

} // namespace

TfrmBase::TfrmBase(QWidget* AOwner, QWidget* ADockParent)
    : QWidget(AOwner, AOwner ? Qt::Window : Qt::WindowFlags()),
      FOwner(AOwner),
      FInitialDockParent(ADockParent)
{
    // The forms' design: face SimSun (or a face with the same glyphs), 12 pixels; the
    // language support replaces the face per language.
    QFont design = font();
    design.setFamilies(TLanguageHelper::FontFamiliesFor(QStringLiteral("宋体"), 134));
    design.setPixelSize(12);
    setFont(design);
    // Takes the model of the nearest form up the owner chain; the loop stops once FOptionsModel is
    // non-null.
    for (QWidget* owner = AOwner; owner && !FOptionsModel; owner = owner->parentWidget())
        if (auto* form = qobject_cast<TfrmBase*>(owner))
            FOptionsModel = form->OptionsModel();
}

TOptionsModel* TfrmBase::OptionsModel() const
{
    // The shared options on first use; again when the model given has gone.
    if (!FOptionsModel)
        FOptionsModel = TOption::Shared()->Model();
    return FOptionsModel.data();
}

const TOptionValues& TfrmBase::Options() const
{
    return OptionsModel()->Value();
}

TfrmBase::~TfrmBase()
{
    DetachFromDockParent();
    // Ending a running modal loop lets ShowModal return; it then finds the form gone and answers
    // mrCancel.
    if (FModalLoop)
        FModalLoop->quit();
}

void TfrmBase::AfterConstruction()
{
    if (FCreated)
        return;
    FCreated = true;
    if (FInitialDockParent) {
        // Designed position: no centring, top-left corner of the container.
        move(0, 0);
        ManualDockForm(FInitialDockParent);
    } else if (isWindow()) {
        setGeometry(CentredRect(ScreenRectFor(this), size()));
    }
    FormCreate();
}

TUserDialogs& TfrmBase::Dialogs() const
{
    // Own dialogs first; then the owner chain, then the parent chain, where the nearest form
    // answers through its own Dialogs(), so dialogs given to an outer form reach every form inside
    // it.
    if (FDialogs)
        return *FDialogs;
    // An embedded or owned form asks through the form it belongs to.
    for (QWidget* up : {FOwner.data(), parentWidget()})
        for (; up; up = up->parentWidget())
            if (const auto* form = qobject_cast<const TfrmBase*>(up))
                return form->Dialogs();
    return *TUserDialogs::System();
}

void TfrmBase::SetDialogs(std::shared_ptr<TUserDialogs> Dialogs)
{
    FDialogs = std::move(Dialogs);
}

bool TfrmBase::ManualDockForm(QWidget* AParent)
{
    if (!AParent || AParent == this)
        return false;
    // Changing the parent hides a widget; a form on show stays on show in its container.
    const bool wasVisible = isVisible();
    BeforeDockForm();
    DetachFromDockParent();
    // Empty flags make the form a child widget rather than a window, which is what IsDock checks.
    setParent(AParent, Qt::WindowFlags());
    FDockParent = AParent;
    AParent->installEventFilter(this);
    FillDockParent();
    AfterDockForm();
    if (wasVisible)
        show();
    return true;
}

void TfrmBase::ManualFloatForm()
{
    const bool wasVisible = isVisible();
    try {
        hide();
        DetachFromDockParent();
        // Taken before reparenting so the window keeps the size the form had in its container.
        const QSize formSize = size();
        setParent(FOwner.data(), Qt::Window);
        setGeometry(CentredRect(ScreenRectFor(this), formSize));
    } catch (...) {
        // Floating failed; the form stays where it is.
    }
    if (wasVisible)
        show();
}

void TfrmBase::AfterDockForm()
{
    if (QWidget* parent = parentWidget()) {
        QPalette colours = palette();
        colours.setColor(QPalette::Window, parent->palette().color(QPalette::Window));
        setPalette(colours);
        setAutoFillBackground(true);
    }
}

void TfrmBase::FillDockParent()
{
    if (FDockParent && parentWidget() == FDockParent.data())
        setGeometry(FDockParent->rect());
}

void TfrmBase::DetachFromDockParent()
{
    if (FDockParent)
        FDockParent->removeEventFilter(this);
    FDockParent = nullptr;
}

bool TfrmBase::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FDockParent.data() && event->type() == QEvent::Resize)
        FillDockParent();
    return QWidget::eventFilter(watched, event);
}

bool TfrmBase::CallObjectMethod(const QString& AObjectName)
{
    QObject* component = TLanguageHelper::FindComponent(this, AObjectName);
    if (!component)
        return false;
    if (auto* action = qobject_cast<QAction*>(component)) {
        action->trigger();
        return true;
    }
    // Tested before QAbstractButton, since a tool button is one too; its default action runs
    // instead of a click.
    if (auto* toolButton = qobject_cast<QToolButton*>(component)) {
        if (QAction* linked = toolButton->defaultAction())
            linked->trigger();
        else
            toolButton->click();
        return true;
    }
    if (auto* button = qobject_cast<QAbstractButton*>(component)) {
        button->click();
        return true;
    }
    if (auto* menu = qobject_cast<QMenu*>(component)) {
        menu->menuAction()->trigger();
        return true;
    }
    return false;
}

void TfrmBase::FormCreate()
{
    // Resets AutoFree, so a value set before AfterConstruction is lost and needs setting after the
    // inherited handler has run.
    FAutoFree = false;
}

void TfrmBase::FormCloseQuery(bool& CanClose)
{
    CanClose = true;
}

void TfrmBase::FormClose(bool& Action)
{
    if (FAutoFree)
        Action = true;
}

void TfrmBase::closeEvent(QCloseEvent* event)
{
    bool canClose = true;
    FormCloseQuery(canClose);
    // A refused close keeps the form open and clears the modal result, so SetModalResult(mrOk)
    // followed by a refusal leaves ShowModal running with mrNone.
    if (!canClose) {
        event->ignore();
        FModalResult = mrNone;
        return;
    }
    event->accept();
    if (FModalLoop) {
        // A close with no result, such as the window's close button, gives mrCancel.
        if (FModalResult == mrNone)
            FModalResult = mrCancel;
        FModalLoop->quit();
    }
    // The close handlers may hand the form to its owner, which may destroy it at once.
    const QPointer<TfrmBase> self(this);
    bool freeIt = false;
    FormClose(freeIt);
    if (self && freeIt)
        deleteLater();
}

void TfrmBase::SetModalResult(int Value)
{
    FModalResult = Value;
    if (Value != mrNone && IsShowModal())
        close();
}

int TfrmBase::ShowModal()
{
    if (IsShowModal())
        return mrNone;
    if (IsDock())
        ManualFloatForm();
    if (!isWindow())
        setParent(FOwner.data(), Qt::Window);
    FModalResult = mrNone;
    const Qt::WindowModality previous = windowModality();
    setWindowModality(Qt::ApplicationModal);

    QEventLoop loop;
    FModalLoop = &loop;
    const QPointer<TfrmBase> self(this);
    show();
    raise();
    activateWindow();
    // Skipped when showing already destroyed or hid the form, or a result was set.
    if (self && FModalResult == mrNone && isVisible())
        loop.exec(QEventLoop::DialogExec);
    // The form was destroyed during the loop: no member may be touched.
    if (!self)
        return mrCancel;
    FModalLoop = nullptr;
    hide();
    setWindowModality(previous);
    return FModalResult;
}
