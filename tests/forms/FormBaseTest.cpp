/*
 * Tests the shared form base through the probe forms: where a form is placed at creation and when
 * its language is applied, floating and docking, the form-mode and init-parameter hooks, running
 * components by name, the harmless answers of a bare data view, what closing does, and ShowModal.
 * Each form test first sets up a TLanguageTestEnv, so forms read languages and options from the
 * test's own files. The probe records its state from inside its creation handler, and the tests
 * compare that record with the finished form. Two small tests at the end cover the gradient
 * painter and the option colour conversion.
 */
#include "FormTestForms.h"
#include "forms/FormColors.h"
#include "localization/ui/LanguageHelper.h"
#include "localization/ui/LanguageTestEnv.h"
#include "localization/ui/PublicHelper.h"
#include "support/FakeDialogs.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

// Calls the base handler first, then records docking, language state and geometry as they are at
// that moment. The tests then check what creation had set up before later steps could change it.
void TfrmProbe::FormCreate()
{
    TfrmBaseDataView::FormCreate();
    dockedAtCreate = IsDock();
    appliedAtCreate = GetLanguageHelper()->Applied();
    geometryAtCreate = geometry();
}

namespace {

// Expected positions of floating forms are worked out from the primary screen, so the tests hold
// on any screen size.
QRect ScreenRect()
{
    return QGuiApplication::primaryScreen()->geometry();
}

// A form given one widget as both owner and dock parent becomes a child that fills that widget,
// takes its colours, and gets the language section named after its class.
TEST(FormBaseTest, DockedFormIsEmbeddedBeforeItsLanguageIsApplied)
{
    TLanguageTestEnv env({}, false);
    // The section name matches the class name TfrmProbe, and the key btnGo.Caption addresses the
    // button by its object name.
    env.WriteLanguage(QStringLiteral("lang"), "[TfrmProbe]\nCaption=Translated probe\nbtnGo.Caption=Run\n");
    LanguageState::SetCurrentLanguage(QStringLiteral("lang"));

    QWidget sheet;
    sheet.resize(640, 480);
    QPalette colours = sheet.palette();
    colours.setColor(QPalette::Window, QColor(12, 34, 56));
    sheet.setPalette(colours);
    // Passing the container as both arguments makes the form docked, so it is not a window.
    TfrmProbe* form = TfrmBase::Create<TfrmProbe>(&sheet, &sheet);

    EXPECT_TRUE(form->dockedAtCreate);
    EXPECT_EQ(form->geometryAtCreate, sheet.rect()) << "fills the container before creation handlers run";
    EXPECT_TRUE(form->appliedAtCreate);
    EXPECT_EQ(form->Caption(), QStringLiteral("Translated probe"));
    EXPECT_EQ(form->btnGo->text(), QStringLiteral("Run"));
    EXPECT_EQ(form->parentWidget(), &sheet);
    EXPECT_FALSE(form->isWindow());
    EXPECT_TRUE(form->IsDock());
    EXPECT_EQ(form->palette().color(QPalette::Window), QColor(12, 34, 56));
    EXPECT_EQ(form->FormModel(), TDataFormMode::dfmEdit);
    EXPECT_EQ(form->formModelChanges, 1) << "dfmEdit is set twice, the hook runs once";
    EXPECT_FALSE(form->AutoFree());

    sheet.resize(800, 500);
    sheet.show(); // a hidden container reports its new size when it is shown
    EXPECT_EQ(form->geometry(), QRect(0, 0, 800, 500)) << "keeps filling the container";
}

TEST(FormBaseTest, FloatingFormIsCentredAndCanFloatOutOfItsContainer)
{
    TLanguageTestEnv env({}, false);
    std::unique_ptr<TfrmProbe> window(TfrmBase::Create<TfrmProbe>(nullptr));
    EXPECT_TRUE(window->isWindow());
    EXPECT_FALSE(window->IsDock());
    // A 200x100 form is centred on the screen. On a 1920x1080 screen at the origin this gives left
    // (1920-200)/2 = 860 and top (1080-100)/2 = 490.
    EXPECT_EQ(window->geometry(), QRect(ScreenRect().left() + (ScreenRect().width() - 200) / 2,
                                        ScreenRect().top() + (ScreenRect().height() - 100) / 2, 200, 100));

    QWidget sheet;
    sheet.resize(300, 300);
    sheet.show();
    TfrmProbe* docked = TfrmBase::Create<TfrmProbe>(&sheet, &sheet);
    docked->show();
    // Floating turns the docked form into a visible window that keeps its 300x300 size and is
    // centred horizontally on the screen.
    docked->ManualFloatForm();
    EXPECT_TRUE(docked->isWindow());
    EXPECT_FALSE(docked->IsDock());
    EXPECT_TRUE(docked->isVisible());
    EXPECT_EQ(docked->size(), QSize(300, 300));
    EXPECT_EQ(docked->geometry().center().x(), ScreenRect().center().x());
    sheet.resize(500, 500);
    EXPECT_EQ(docked->size(), QSize(300, 300)) << "no longer follows the old container";
    // Docking again returns true and makes the form fill the container's current 500x500
    // rectangle.
    EXPECT_TRUE(docked->ManualDockForm(&sheet));
    EXPECT_EQ(docked->geometry(), sheet.rect());
    EXPECT_TRUE(docked->IsDock());
    EXPECT_TRUE(docked->isVisible()) << "a form on show stays on show when it is docked";
}

TEST(FormBaseTest, FormModelAndInitParamsHooks)
{
    TLanguageTestEnv env({}, false);
    std::unique_ptr<TfrmProbe> form(TfrmBase::Create<TfrmProbe>(nullptr));
    struct Step
    {
        TDataFormMode mode;
        const char* params;
        int modelChanges;
        int paramChanges;
    };
    // Counts are cumulative across steps. The first step repeats the creation mode dfmEdit, so the
    // model count stays at 1. A repeated mode leaves the model count unchanged, while every params
    // write raises the params count, even when the params are the same.
    const Step steps[] = {
        {TDataFormMode::dfmEdit, "", 1, 1}, // same mode: no hook; same params: hook
        {TDataFormMode::dfmView, "A=1", 2, 2},
        {TDataFormMode::dfmView, "A=1", 2, 3},
        {TDataFormMode::dfmSelect, "A=1;B=2", 3, 4},
    };
    for (const Step& s : steps) {
        form->WriteFormModel(s.mode);
        form->WriteInitParams(QString::fromLatin1(s.params));
        EXPECT_EQ(form->FormModel(), s.mode);
        EXPECT_EQ(form->InitParams(), QString::fromLatin1(s.params));
        EXPECT_EQ(form->formModelChanges, s.modelChanges) << s.params;
        EXPECT_EQ(form->initParamsChanges, s.paramChanges) << s.params;
    }
}

TEST(FormBaseTest, CallObjectMethodRunsActionsButtonsAndMenuItemsByName)
{
    TLanguageTestEnv env({}, false);
    std::unique_ptr<TfrmProbe> form(TfrmBase::Create<TfrmProbe>(nullptr));
    struct Case
    {
        const char* name;
        bool result;
        const char* triggered; // the action that ran, "" for none
        int clicks;
    };
    // Names are matched without regard to case: "ACTCLOSE" finds actClose and "tbrun" finds tbRun.
    // A component that is neither an action, a button nor a menu item gives false and runs
    // nothing.
    const Case cases[] = {
        {"ACTCLOSE", true, "actClose", 0},
        {"actRun", true, "actRun", 0},
        {"tbrun", true, "actLinked", 0}, // a button runs its linked action
        {"btnGo", true, "", 1},          // a button without an action is clicked
        {"MNIOPEN", true, "mniOpen", 0}, // a menu item
        {"lblInfo", false, "", 0},       // neither action, button nor menu item
        {"nosuch", false, "", 0},
        {"", false, "", 0},
    };
    for (const Case& c : cases) {
        // Both records are reset before each case, so every case sees only its own effects.
        form->triggered.clear();
        form->clicks = 0;
        EXPECT_EQ(form->CallObjectMethod(QString::fromLatin1(c.name)), c.result) << c.name;
        EXPECT_EQ(form->triggered.join(','), QString::fromLatin1(c.triggered)) << c.name;
        EXPECT_EQ(form->clicks, c.clicks) << c.name;
    }
}

TEST(FormBaseTest, BaseDataViewAnswersHarmlessly)
{
    TLanguageTestEnv env({}, false);
    int boxes = 0;
    const auto dialogs = TFakeDialogs::Make();
    // The comma expression counts each message box and answers 1. The later check for zero proves
    // that the bare view's operations show no box.
    dialogs->OnMessage = [&](const QString&, const QString&, int) { return ++boxes, 1; };
    std::unique_ptr<TfrmProbe> view(TfrmBase::Create<TfrmProbe>(nullptr, nullptr, dialogs));
    EXPECT_FALSE(view->Busy());
    EXPECT_TRUE(view->IsEmpty());
    EXPECT_FALSE(view->Connected());
    EXPECT_FALSE(view->CheckBusy());
    EXPECT_EQ(view->SaveData(), QString());
    EXPECT_EQ(view->ExportData(), QString());
    view->ClearData();
    view->PrintChart();
    view->PrintData();
    view->ChangeTempUnit();
    EXPECT_EQ(boxes, 0);
    TOption* option = view->GetSharedOption();
    EXPECT_NE(option, nullptr);
    // A second call returns the same option object.
    EXPECT_EQ(view->GetSharedOption(), option);

    // The busy probe only overrides ReadBusy, so CheckBusy must read busyness through that
    // virtual.
    std::unique_ptr<TfrmBusyProbe> busy(TfrmBase::Create<TfrmBusyProbe>(nullptr, nullptr, dialogs));
    EXPECT_TRUE(busy->Busy());
    EXPECT_TRUE(busy->CheckBusy());
}

TEST(FormBaseTest, ClosingNotifiesTheOwnerWhichMayDestroyTheForm)
{
    TLanguageTestEnv env({}, false);
    QWidget owner;
    // A QPointer turns null when the form is deleted, so the test can see whether the close
    // notification destroyed it.
    QPointer<TfrmProbe> form = TfrmBase::Create<TfrmProbe>(&owner, &owner);
    QObject* sender = nullptr;
    int calls = 0;
    form->SetFreeMainFormRef(TNotifyEvent(&owner, [&](QObject* s) {
        sender = s;
        ++calls;
    }));
    form->show();
    EXPECT_TRUE(form->close());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(sender, form.data());
    // ASSERT stops the test here, so a deleted form is never dereferenced below.
    ASSERT_FALSE(form.isNull()) << "AutoFree is off: closing hides";
    EXPECT_FALSE(form->isVisible());

    // The owner destroys the form from the notification, as the module registry does.
    form->SetFreeMainFormRef(TNotifyEvent(&owner, [&](QObject* s) { delete s; }));
    form->show();
    form->close();
    EXPECT_TRUE(form.isNull());

    // AutoFree destroys the form once the close has finished.
    QPointer<TfrmProbe> autoFree = TfrmBase::Create<TfrmProbe>(&owner, &owner);
    autoFree->SetAutoFree(true);
    autoFree->close();
    // The AutoFree deletion is deferred, so posted DeferredDelete events are delivered before
    // checking the pointer.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(autoFree.isNull());

    // A notification bound to an object that is gone is not called.
    calls = 0;
    QPointer<TfrmProbe> orphan = TfrmBase::Create<TfrmProbe>(&owner, &owner);
    auto* receiver = new QObject;
    orphan->SetFreeMainFormRef(TNotifyEvent(receiver, [&](QObject*) { ++calls; }));
    delete receiver;
    // Once its receiver is destroyed, the notification reports itself unassigned, and closing does
    // not call it.
    EXPECT_FALSE(orphan->FreeMainFormRef().Assigned());
    orphan->close();
    EXPECT_EQ(calls, 0);
}

TEST(FormBaseTest, ShowModalRunsUntilAModalResultOrAClose)
{
    TLanguageTestEnv env({}, false);
    QWidget owner;
    std::unique_ptr<TfrmProbe> dialog(TfrmBase::Create<TfrmProbe>(&owner));
    struct Case
    {
        const char* how;
        int result;
    };
    // Closing without a modal result makes ShowModal return mrCancel.
    const Case cases[] = {{"ok", TfrmBase::mrOk}, {"close", TfrmBase::mrCancel}, {"yes", TfrmBase::mrYes}};
    for (const Case& c : cases) {
        bool modalInside = false;
        // ShowModal blocks, so this zero-delay timer fires inside its event loop. Because the
        // dialog is the context object, the timer is dropped if the dialog is gone.
        QTimer::singleShot(0, dialog.get(), [&] {
            modalInside = dialog->IsShowModal() && dialog->isVisible();
            if (QByteArray(c.how) == "close")
                dialog->close();
            else
                dialog->SetModalResult(c.result);
        });
        EXPECT_EQ(dialog->ShowModal(), c.result) << c.how;
        EXPECT_TRUE(modalInside) << c.how;
        EXPECT_FALSE(dialog->IsShowModal());
        EXPECT_FALSE(dialog->isVisible());
    }
}

TEST(GradientFillRectTest, RunsFromStartToEndColour)
{
    struct Case
    {
        bool vertical;
        QPoint first, last;
    };
    // The rectangle (10,5,100,50) covers x 10..109 and y 5..54. The cases sample its first and
    // last pixel along the gradient: across the width when horizontal, down the height when
    // vertical.
    const Case cases[] = {{false, {10, 5}, {109, 5}}, {true, {10, 5}, {10, 54}}};
    for (const Case& c : cases) {
        QImage image(140, 80, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            FormPaint::GradientFillRect(painter, QRect(10, 5, 100, 50), QColor(0x27, 0x56, 0xBB), Qt::white,
                                        c.vertical);
            // A rectangle of zero width must paint nothing, which the check at (0,72) confirms.
            FormPaint::GradientFillRect(painter, QRect(0, 70, 0, 5), Qt::black, Qt::black,
                                        c.vertical); // empty: nothing
        }
        const QColor first = image.pixelColor(c.first);
        const QColor last = image.pixelColor(c.last);
        const QColor middle = image.pixelColor((c.first + c.last) / 2);
        EXPECT_NEAR(first.red(), 0x27, 3) << c.vertical;
        EXPECT_NEAR(first.blue(), 0xBB, 3) << c.vertical;
        EXPECT_GE(last.red(), 250) << c.vertical;
        // Halfway along, red should be near the mean of the two ends, (0x27+255)/2 = 147, within
        // 6.
        EXPECT_NEAR(middle.red(), (0x27 + 255) / 2.0, 6) << c.vertical;
        // Column 9 lies just left of the rectangle, so it must keep the white fill.
        EXPECT_EQ(image.pixelColor(9, 5), QColor(Qt::white)) << "nothing outside the rectangle";
        EXPECT_EQ(image.pixelColor(0, 72), QColor(Qt::white));
    }
}

TEST(FormColorsTest, OptionColoursKeepRedInTheLowByte)
{
    // 32768 is 0x008000, which gives green 128 with red and blue zero. Red pure 255 converts back
    // to 255 in the low byte.
    EXPECT_EQ(FormColors::ToQColor(32768), QColor(0, 128, 0));
    EXPECT_EQ(FormColors::ToTColor(QColor(255, 0, 0)), 255);
    // The round trip must keep every byte, whichever byte holds which channel.
    EXPECT_EQ(FormColors::ToTColor(FormColors::ToQColor(0x123456)), 0x123456);
}

} // namespace
