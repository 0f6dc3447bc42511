/*
 * Checks how TMainActionStates::Decide turns the state of the module in front, the number of open
 * modules and four caption words into enable flags, captions, a status-bar tag and a connection
 * text. It also checks how TActiveModuleState::Of and ChartViewOf read that state from a module's
 * form. View and Other build states by hand, so Decide can be tried without a window. The fixture
 * tests instead wrap forms from the shell's test form classes in TModule objects. The last test
 * checks that TMainActionInputs::Changed answers true only when an input differs from its previous
 * call, or when Forget has been called.
 */
#include "app/shell/MainActionStates.h"

#include "app/shell/Module.h"
#include "data/ui/frmDataView.h"
#include "support/TestHelpers.h"
#include "tests/app/shell/ShellFixture.h"
#include "tests/app/shell/ShellTestForms.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// These are the caption words Decide gets. In the cases below, the first heads the close caption
// and the second heads the close-all caption. The third follows the title when a connected data
// view is in front, and the fourth is the whole connection text in every other case.
const TMainActionTexts Texts{QStringLiteral("关闭"), QStringLiteral("全部关闭"), QStringLiteral("已连接"),
                             QStringLiteral("未连接")};

// Builds a present data-view state from the three flags. Chart is not set here, so the picture
// test sets it itself.
TActiveModuleState View(const char* title, bool busy, bool empty, bool connected)
{
    TActiveModuleState state;
    state.Present = true;
    state.Title = QString::fromUtf8(title);
    state.DataView = true;
    state.Busy = busy;
    state.Empty = empty;
    state.Connected = connected;
    return state;
}

// Builds a present module whose form is not a data view. Only Title and Connected are set, and the
// cases show that Connected alone never yields the connected text.
TActiveModuleState Other(const char* title, bool connected)
{
    TActiveModuleState state;
    state.Present = true;
    state.Title = QString::fromUtf8(title);
    state.Connected = connected;
    return state;
}

TEST(MainActionStatesTest, TheCommandsFollowTheModuleInFront)
{
    // Each row is one situation. closeEnabled is checked against both close commands, and tag is
    // the expected status-bar tag.
    struct Case
    {
        const char* what;
        TActiveModuleState active;
        int count;
        bool closeEnabled;
        const char* close;
        const char* closeAll;
        bool data;
        int tag;
        const char* connection;
    };
    // Worked row, "connected view": the title "Real & time" with count 2 gives the close caption
    // "关闭 - Real && time", with the ampersand doubled for the menu. The close-all caption gets the
    // count in parentheses as "(2)". DataEnabled stays false because the view is empty, and the
    // connection text uses the raw title with a single ampersand. A count of 2 with nothing in
    // front still enables both close commands but keeps the bare captions.
    const Case cases[] = {
        {"nothing open", {}, 0, false, "关闭", "全部关闭", false, 0, "未连接"},
        {"open, none in front", {}, 2, true, "关闭", "全部关闭", false, 0, "未连接"},
        {"no data view", Other("Import & more", false), 1, true, "关闭 - Import && more", "全部关闭(1)", false, 0,
         "未连接"},
        {"no data view says connected", Other("Import", true), 1, true, "关闭 - Import", "全部关闭(1)", false, 0,
         "未连接"},
        {"empty view", View("Data", false, true, false), 3, true, "关闭 - Data", "全部关闭(3)", false, 0, "未连接"},
        {"view with readings", View("Data", false, false, false), 1, true, "关闭 - Data", "全部关闭(1)", true, 0,
         "未连接"},
        {"busy view", View("Data", true, false, false), 1, true, "关闭 - Data", "全部关闭(1)", false, 0, "未连接"},
        {"connected view", View("Real & time", false, true, true), 2, true, "关闭 - Real && time", "全部关闭(2)", false,
         1, "Real & time 已连接"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every row calls Decide with the same Texts, so the captions differ only through the
        // state and the count.
        const TMainActionStates states = TMainActionStates::Decide(c.active, c.count, Texts);
        EXPECT_EQ(states.CloseEnabled, c.closeEnabled);
        // Close all is expected to be enabled exactly when Close is, in every row.
        EXPECT_EQ(states.CloseAllEnabled, c.closeEnabled);
        EXPECT_EQ(states.CloseCaption, QString::fromUtf8(c.close));
        EXPECT_EQ(states.CloseAllCaption, QString::fromUtf8(c.closeAll));
        EXPECT_EQ(states.DataEnabled, c.data);
        EXPECT_EQ(states.StatusBarTag, c.tag);
        EXPECT_EQ(states.ConnectionText, QString::fromUtf8(c.connection));
    }
    // Tag 0 maps to pure red and tag 1 to the dark green (0, 128, 0).
    EXPECT_EQ(TMainActionStates::ConnectionColor(0), QColor(Qt::red));
    EXPECT_EQ(TMainActionStates::ConnectionColor(1), QColor(0, 128, 0));
}

class ActiveModuleStateTest : public TShellFixture
{};

TEST_F(ActiveModuleStateTest, TheStateIsReadFromTheModulesForm)
{
    // A null module gives a state that is not present, with no form to read.
    EXPECT_FALSE(TActiveModuleState::Of(nullptr).Present);

    // This module never receives a form through WriteModule. It still counts as present with its
    // title, but it is not a data view.
    TModule bare;
    bare.SetTitle(QStringLiteral("No form"));
    const TActiveModuleState noForm = TActiveModuleState::Of(&bare);
    EXPECT_TRUE(noForm.Present);
    EXPECT_EQ(noForm.Title, QStringLiteral("No form"));
    EXPECT_FALSE(noForm.DataView);

    TModule dialog;
    // FakeDialogClass is called with no action and result 0, and the dialog form it makes does not
    // count as a data view either.
    dialog.WriteModule(qobject_cast<TfrmBusiness*>(FakeDialogClass({}, 0)(nullptr, nullptr)));
    EXPECT_FALSE(TActiveModuleState::Of(&dialog).DataView);

    TModule module;
    // The form class is called with null owner and parent. The ASSERT guards the cast, which gives
    // null if the class made some other form type.
    auto* view = qobject_cast<TfrmFakeModule*>(FakeModuleClass(QStringLiteral("Live"))(nullptr, nullptr));
    ASSERT_NE(view, nullptr);
    module.WriteModule(view);
    module.SetTitle(QStringLiteral("Live"));
    // The two passes set Empty opposite to Busy and Connected. A state that copied one field into
    // another would therefore fail in at least one pass.
    for (const bool flag : {false, true}) {
        view->FBusy = flag;
        view->FEmpty = !flag;
        view->FConnected = flag;
        const TActiveModuleState state = TActiveModuleState::Of(&module);
        EXPECT_TRUE(state.Present);
        EXPECT_TRUE(state.DataView);
        EXPECT_EQ(state.Title, QStringLiteral("Live"));
        EXPECT_EQ(state.Busy, flag);
        EXPECT_EQ(state.Empty, !flag);
        EXPECT_EQ(state.Connected, flag);
    }
}

// "Save chart as picture" is there for a chart in front, with or without readings, while its
// view is not busy; the chart of a form that holds a data view (the live forms) counts.
TEST_F(ActiveModuleStateTest, ThePictureCommandFollowsAChartInFront)
{
    // A chart in front is enough even while empty. Busy takes the command away, and neither a data
    // view without Chart nor an absent module gets it.
    TActiveModuleState chart = View("Data", false, true, false);
    chart.Chart = true;
    EXPECT_TRUE(TMainActionStates::Decide(chart, 1, Texts).PictureEnabled);
    chart.Busy = true;
    EXPECT_FALSE(TMainActionStates::Decide(chart, 1, Texts).PictureEnabled);
    EXPECT_FALSE(TMainActionStates::Decide(View("Data", false, false, false), 1, Texts).PictureEnabled);
    EXPECT_FALSE(TMainActionStates::Decide({}, 0, Texts).PictureEnabled);

    TModule fake;
    // This form is not a TfrmDataView and holds none, so it has no chart and ChartViewOf returns
    // null for it.
    fake.WriteModule(qobject_cast<TfrmBusiness*>(FakeModuleClass(QStringLiteral("Live"))(nullptr, nullptr)));
    EXPECT_FALSE(TActiveModuleState::Of(&fake).Chart);
    EXPECT_EQ(TActiveModuleState::ChartViewOf(fake.Module()), nullptr);

    TModule data;
    // A TfrmDataView counts as its own chart view.
    auto* view = new TfrmDataView();
    data.WriteModule(view);
    EXPECT_TRUE(TActiveModuleState::Of(&data).Chart);
    EXPECT_EQ(TActiveModuleState::ChartViewOf(view), view);

    // A form holding a data view: its chart.
    TModule holder;
    auto* outer = qobject_cast<TfrmBusiness*>(FakeModuleClass(QStringLiteral("Holder"))(nullptr, nullptr));
    // The view is parented to the outer form. ChartViewOf then returns that inner view rather than
    // the form itself.
    auto* inner = new TfrmDataView(outer);
    inner->setParent(outer);
    holder.WriteModule(outer);
    EXPECT_TRUE(TActiveModuleState::Of(&holder).Chart);
    EXPECT_EQ(TActiveModuleState::ChartViewOf(outer), inner);
}

} // namespace

// The main window redoes its commands when what they are decided from changed, and only then:
// every input counts, and so does another language section.
TEST(MainActionInputsTest, ChangedWhenAnyInputChanged)
{
    // These two distinct objects are passed as the words argument. Changed gets them as
    // shared_ptr<const void>, so what separates "another language" from the base is which object
    // is pointed to.
    const auto words = std::make_shared<int>(1);
    const auto otherWords = std::make_shared<int>(2);
    struct Case
    {
        const char* What;
        TActiveModuleState Active;
        int Count;
        bool AnyReadings;
        std::shared_ptr<const void> Words;
    };
    // The base is a connected, idle data view with readings, titled COM3. Each case below differs
    // from it in exactly one input: a flag, the title, the kind or presence of the module, the
    // count, AnyReadings or the words object.
    const TActiveModuleState base = View("COM3", false, false, true);
    const Case cases[] = {
        {"busy", View("COM3", true, false, true), 1, false, words},
        {"empty", View("COM3", false, true, true), 1, false, words},
        {"disconnected", View("COM3", false, false, false), 1, false, words},
        {"retitled", View("COM4", false, false, true), 1, false, words},
        {"another module in front", Other("COM3", true), 1, false, words},
        {"nothing in front", TActiveModuleState(), 1, false, words},
        {"a module more", base, 2, false, words},
        {"readings in a live form", base, 1, true, words},
        {"another language", base, 1, false, otherWords},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // A fresh TMainActionInputs has nothing remembered, so its first call reports a change.
        // Repeating the same inputs reports none, and switching to the case's inputs reports one,
        // once. After Forget, the same inputs count as new again.
        TMainActionInputs inputs;
        EXPECT_TRUE(inputs.Changed(base, 1, false, words)) << "the first time";
        EXPECT_FALSE(inputs.Changed(base, 1, false, words)) << "nothing changed";
        EXPECT_TRUE(inputs.Changed(c.Active, c.Count, c.AnyReadings, c.Words));
        EXPECT_FALSE(inputs.Changed(c.Active, c.Count, c.AnyReadings, c.Words));
        inputs.Forget();
        EXPECT_TRUE(inputs.Changed(c.Active, c.Count, c.AnyReadings, c.Words)) << "after Forget";
    }
}
