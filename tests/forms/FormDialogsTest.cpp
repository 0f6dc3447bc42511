// Every form asks the user through the dialogs it was handed; a form without its own asks
// through the form it belongs to. No dialogs are installed for the whole program.

#include "FormTestForms.h"
#include "localization/ui/PublicHelper.h"
#include "localization/ui/UserDialogs.h"
#include "support/FakeDialogs.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

using H = TPublicHelper;

// Tells the user something from inside form.
void Told(TfrmBase& form, const QString& text)
{
    H::MessageBox(form.Dialogs(), text, H::MB_OK);
}

TEST(FormDialogs, TwoFormsWithTheirOwnDialogsEachAskTheirOwn)
{
    const auto first = TFakeDialogs::Make();
    const auto second = TFakeDialogs::Make();
    first->OnMessage = [](const QString&, const QString&, int) { return int(H::IDYES); };
    second->OnMessage = [](const QString&, const QString&, int) { return int(H::IDNO); };
    std::unique_ptr<TfrmProbe> a(TfrmBase::Create<TfrmProbe>(nullptr, nullptr, first));
    std::unique_ptr<TfrmProbe> b(TfrmBase::Create<TfrmProbe>(nullptr, nullptr, second));

    EXPECT_EQ(H::MessageBox(a->Dialogs(), QStringLiteral("to a"), H::MB_YESNO), H::IDYES);
    EXPECT_EQ(H::MessageBox(b->Dialogs(), QStringLiteral("to b"), H::MB_YESNO), H::IDNO);
    EXPECT_EQ(first->Messages, QStringList{QStringLiteral("to a")});
    EXPECT_EQ(second->Messages, QStringList{QStringLiteral("to b")});

    // Handing a form other dialogs later changes only that form.
    const auto third = TFakeDialogs::Make();
    a->SetDialogs(third);
    Told(*a, QStringLiteral("again to a"));
    EXPECT_EQ(third->Messages, QStringList{QStringLiteral("again to a")});
    EXPECT_EQ(first->Messages, QStringList{QStringLiteral("to a")});
    EXPECT_EQ(second->Messages, QStringList{QStringLiteral("to b")});
}

TEST(FormDialogs, AFormWithoutItsOwnAsksTheFormItBelongsTo)
{
    const auto outer = TFakeDialogs::Make();
    const auto own = TFakeDialogs::Make();
    std::unique_ptr<TfrmProbe> container(TfrmBase::Create<TfrmProbe>(nullptr, nullptr, outer));
    auto* panel = new QWidget(container.get());
    // Embedded below a plain panel of the container, and owned by the container.
    TfrmProbe* embedded = TfrmBase::Create<TfrmProbe>(nullptr, panel);
    TfrmProbe* owned = TfrmBase::Create<TfrmProbe>(container.get());
    Told(*embedded, QStringLiteral("embedded"));
    Told(*owned, QStringLiteral("owned"));
    EXPECT_EQ(outer->Messages, (QStringList{QStringLiteral("embedded"), QStringLiteral("owned")}));

    // Dialogs of its own win; taken away, the form asks its container again.
    embedded->SetDialogs(own);
    Told(*embedded, QStringLiteral("own"));
    embedded->SetDialogs(nullptr);
    Told(*embedded, QStringLiteral("container again"));
    EXPECT_EQ(own->Messages, QStringList{QStringLiteral("own")});
    EXPECT_EQ(outer->Messages.constLast(), QStringLiteral("container again"));
}

TEST(FormDialogs, AFormOfItsOwnAsksTheRealDialogs)
{
    std::unique_ptr<TfrmProbe> alone(TfrmBase::Create<TfrmProbe>(nullptr));
    EXPECT_EQ(&alone->Dialogs(), TUserDialogs::System().get());
}

TEST(FormDialogs, OnlyWebAndMailAddressesAreOpenable)
{
    struct TCase
    {
        const char* Url;
        bool Openable;
    };
    const TCase cases[] = {
        {"https://example.com/", true}, {"http://example.com/a?b=c", true}, {"mailto:someone@example.com", true},
        {"HTTPS://EXAMPLE.COM/", true}, {"file:///etc/passwd", false},      {"javascript:alert(1)", false},
        {"/usr/bin/xterm", false},      {"ftp://example.com/", false},      {"", false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TUserDialogs::IsOpenableUrl(QUrl(QString::fromLatin1(c.Url))), c.Openable) << c.Url;
}

} // namespace
