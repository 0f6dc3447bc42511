/*
 * Builds a dialog that lists sessions whose readings were never saved, one grid line per journal
 * entry with a question label and three radio buttons, and reports the choice made on each line.
 * SetEntries copies the entries, rebuilds the lines and fills their texts. LanguageLoaded fills
 * those texts again, because they are computed and not addressed by object name. Ask is the usual
 * entry point: it creates and fills the form, centres it, passes it to the dialogs' AskForm with a
 * modal run as the fallback, and turns any ending but OK into Later for every entry. TellLeftAlone
 * creates a form only to use its language text and dialogs for a warning message.
 */
#include "app/shell/frmRecovery.h"

#include "localization/ui/PublicHelper.h"
#include "localization/ui/UserDialogs.h"

#include <QButtonGroup>
#include <QDir>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>

#include <memory>

namespace {

// Lines shown before the list scrolls.
constexpr int VisibleRows = 8;

} // namespace

TfrmRecovery::TfrmRecovery(QWidget* AOwner, QWidget* ADockParent) : TfrmBusiness(AOwner, ADockParent)
{
    // CustomizeWindowHint shows only the hints listed here: a title, a system menu and a close
    // button, without minimise or maximise buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    SetCaption(QStringLiteral("Recover readings"));

    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(16, 14, 16, 12);
    main->setSpacing(8);
    lblPrompt = new QLabel(QStringLiteral("The readings of these measurements were never saved:"), this);
    lblPrompt->setObjectName(QStringLiteral("lblPrompt"));
    lblPrompt->setWordWrap(true);
    main->addWidget(lblPrompt);

    sbxSessions = new QScrollArea(this);
    sbxSessions->setObjectName(QStringLiteral("sbxSessions"));
    // The panel follows the area's width. The horizontal bar stays off because ApplyRowTexts makes
    // the area wide enough for the widest line.
    sbxSessions->setWidgetResizable(true);
    sbxSessions->setFrameShape(QFrame::NoFrame);
    sbxSessions->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pnlSessions = new QWidget(sbxSessions);
    pnlSessions->setObjectName(QStringLiteral("pnlSessions"));
    FSessionsLayout = new QGridLayout(pnlSessions);
    FSessionsLayout->setContentsMargins(0, 0, 0, 0);
    FSessionsLayout->setHorizontalSpacing(14);
    FSessionsLayout->setVerticalSpacing(6);
    sbxSessions->setWidget(pnlSessions);
    // Stretch 1 gives the session list any extra height, so the prompt, note and button keep their
    // own heights.
    main->addWidget(sbxSessions, 1);

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    main->addWidget(line);
    lblNote = new QLabel(
        QStringLiteral("Discard deletes the readings for good. Later keeps them and asks again at the next start."),
        this);
    lblNote->setObjectName(QStringLiteral("lblNote"));
    lblNote->setWordWrap(true);
    main->addWidget(lblNote);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnOK->setMinimumWidth(80);
    buttons->addWidget(btnOK);
    main->addLayout(buttons);
    // OK goes through Accept so that FAccepted is set even when the form is not running modally.
    connect(btnOK, &QPushButton::clicked, this, [this] { Accept(); });
    // Escape closes the window as its close button does: every session stays for later.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, [this] { close(); });
    setMinimumWidth(560);
}

TfrmRecovery::~TfrmRecovery() = default;

void TfrmRecovery::FormCreate()
{
    TfrmBusiness::FormCreate();
    btnOK->setFocus();
}

void TfrmRecovery::LanguageLoaded()
{
    TfrmBusiness::LanguageLoaded();
    // The base class applies the texts addressed by object name. The question lines are computed,
    // so they are refilled after it.
    ApplyRowTexts();
}

void TfrmRecovery::SetEntries(const QList<TJournalEntry>& Entries)
{
    FEntries = Entries;
    // Rows must exist before ApplyRowTexts, which reads FEntries by row index. This keeps FRows
    // and FEntries the same size.
    BuildRows();
    ApplyRowTexts();
}

void TfrmRecovery::BuildRows()
{
    // Old lines are removed before new ones are built. Deleting a widget also removes it from the
    // grid layout, and its buttons go before their group.
    for (const TRow& row : FRows) {
        delete row.Text;
        delete row.Open;
        delete row.Discard;
        delete row.Later;
        delete row.Group;
    }
    FRows.clear();
    // Index i is both the grid row and the object name suffix: for example, the third entry gives
    // lblSession2, rbtnOpen2, rbtnDiscard2 and rbtnLater2.
    for (int i = 0; i < FEntries.size(); ++i) {
        TRow row;
        row.Text = new QLabel(pnlSessions);
        row.Text->setObjectName(QStringLiteral("lblSession%1").arg(i));
        // Plain text, so that nothing in a session's text is read as markup.
        row.Text->setTextFormat(Qt::PlainText);
        row.Open = new QRadioButton(pnlSessions);
        row.Open->setObjectName(QStringLiteral("rbtnOpen%1").arg(i));
        row.Discard = new QRadioButton(pnlSessions);
        row.Discard->setObjectName(QStringLiteral("rbtnDiscard%1").arg(i));
        // Deleting cannot be undone: the choice stands out from the other two.
        QPalette warn = row.Discard->palette();
        warn.setColor(QPalette::WindowText, QColor(0xB0, 0x00, 0x00));
        warn.setColor(QPalette::ButtonText, QColor(0xB0, 0x00, 0x00));
        row.Discard->setPalette(warn);
        row.Later = new QRadioButton(pnlSessions);
        row.Later->setObjectName(QStringLiteral("rbtnLater%1").arg(i));
        // Each line has its own group, so its three buttons exclude one another only within that
        // line. The group ids are the TChoice values, which lets Choice map checkedId straight
        // back.
        row.Group = new QButtonGroup(this);
        row.Group->addButton(row.Open, int(TChoice::Open));
        row.Group->addButton(row.Discard, int(TChoice::Discard));
        row.Group->addButton(row.Later, int(TChoice::Later));
        row.Later->setChecked(true);
        FSessionsLayout->addWidget(row.Text, i, 0);
        FSessionsLayout->addWidget(row.Open, i, 1);
        FSessionsLayout->addWidget(row.Discard, i, 2);
        FSessionsLayout->addWidget(row.Later, i, 3);
        FRows << row;
    }
    // Column 0 takes the extra width, so the buttons line up on the right.
    FSessionsLayout->setColumnStretch(0, 1);
    // The list grows with its lines up to VisibleRows, then scrolls.
    const int rowHeight = fontMetrics().height() * 2 + FSessionsLayout->verticalSpacing();
    sbxSessions->setMinimumHeight(rowHeight * std::min<int>(std::max<int>(1, FRows.size()), VisibleRows));
}

QString TfrmRecovery::SessionText(const TJournalEntry& Entry) const
{
    // The default QLocale gives the user's short date and time formats.
    const QLocale locale;
    const QString date = locale.toString(Entry.Started.date(), QLocale::ShortFormat);
    const QString time = locale.toString(Entry.Started.time(), QLocale::ShortFormat);
    const QString port = QString::number(Entry.Port);
    // Only exactly one reading takes the singular text. Every other count, zero included, takes
    // the plural text with the count as its first argument.
    if (Entry.Readings == 1)
        return FormatLanguages(QStringLiteral("String.RecoverOneReading"),
                               QStringLiteral("Recover 1 reading taken on %s %s on COM%s?"), {date, time, port});
    return FormatLanguages(QStringLiteral("String.RecoverReadings"),
                           QStringLiteral("Recover %s readings taken on %s %s on COM%s?"),
                           {QString::number(Entry.Readings), date, time, port});
}

void TfrmRecovery::ApplyRowTexts()
{
    // LanguageLoaded can run before SetEntries, and then there is nothing to fill.
    if (FRows.isEmpty())
        return;
    // The three choice labels are looked up once and shared by every line.
    const QString open = GetLanguages(QStringLiteral("String.ChoiceOpen"), QStringLiteral("Open"));
    const QString discard = GetLanguages(QStringLiteral("String.ChoiceDiscard"), QStringLiteral("Discard"));
    const QString later = GetLanguages(QStringLiteral("String.ChoiceLater"), QStringLiteral("Later"));
    for (int i = 0; i < FRows.size(); ++i) {
        const TRow& row = FRows[i];
        row.Text->setText(SessionText(FEntries[i]));
        row.Open->setText(open);
        row.Discard->setText(discard);
        row.Later->setText(later);
    }
    // Every question on one line: the list is as wide as its widest line.
    FSessionsLayout->invalidate();
    sbxSessions->setMinimumWidth(FSessionsLayout->sizeHint().width()
                                 + sbxSessions->verticalScrollBar()->sizeHint().width());
}

QString TfrmRecovery::RowText(int Row) const
{
    // A row out of range gives an empty string.
    return Row >= 0 && Row < FRows.size() ? FRows[Row].Text->text() : QString();
}

TfrmRecovery::TChoice TfrmRecovery::Choice(int Row) const
{
    // A row out of range reports Later, the same as a line left untouched.
    if (Row < 0 || Row >= FRows.size())
        return TChoice::Later;
    const int id = FRows[Row].Group->checkedId();
    // checkedId is -1 when no button of the group is checked.
    return id < 0 ? TChoice::Later : static_cast<TChoice>(id);
}

void TfrmRecovery::SetChoice(int Row, TChoice Choice)
{
    // ChoiceButton returns null for a row out of range, so such a call does nothing.
    if (QRadioButton* button = ChoiceButton(Row, Choice))
        button->setChecked(true);
}

QList<TfrmRecovery::TChoice> TfrmRecovery::Choices() const
{
    QList<TChoice> choices;
    // The choices are in row order, which is the order of the entries given to SetEntries.
    for (int i = 0; i < FRows.size(); ++i)
        choices << Choice(i);
    return choices;
}

QRadioButton* TfrmRecovery::ChoiceButton(int Row, TChoice Choice) const
{
    if (Row < 0 || Row >= FRows.size())
        return nullptr;
    switch (Choice) {
    case TChoice::Open:
        return FRows[Row].Open;
    case TChoice::Discard:
        return FRows[Row].Discard;
    case TChoice::Later:
        return FRows[Row].Later;
    }
    return nullptr;
}

void TfrmRecovery::Accept()
{
    // FAccepted records OK whether or not a modal run is active, so Ask can see that an answerer
    // pressed OK. A modal result is set only during a modal run.
    FAccepted = true;
    if (IsShowModal())
        SetModalResult(mrOk);
}

QList<TfrmRecovery::TChoice> TfrmRecovery::Ask(QWidget* Owner, const QList<TJournalEntry>& Entries)
{
    // With no entries, no form is created and an empty list comes back.
    if (Entries.isEmpty())
        return {};
    std::unique_ptr<TfrmRecovery> form(TfrmBase::Create<TfrmRecovery>(Owner));
    form->SetEntries(Entries);
    // The size is final before centring, so width() and height() below are correct.
    form->adjustSize();
    // Centred over the main window, or the screen when there is none yet.
    QRect area;
    // A visible owner's top-level frame comes first, then the form's own screen, then the primary
    // screen.
    if (Owner && Owner->isVisible())
        area = Owner->window()->frameGeometry();
    else if (QScreen* screen = form->screen() ? form->screen() : QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    // With no valid area, placement is left to the window system.
    if (area.isValid())
        form->move(area.center() - QPoint(form->width() / 2, form->height() / 2));
    // On the screen OK ends the modal run with mrOk; dialogs that answer the form themselves
    // may also press OK (Accept).
    TfrmRecovery& asked = *form;
    // OK counts when AskForm reports true or when Accept was called.
    const bool ok = form->Dialogs().AskForm(asked, [&asked] { return asked.ShowModal() == mrOk; }) || form->FAccepted;
    if (!ok)
        return QList<TChoice>(Entries.size(), TChoice::Later);
    return form->Choices();
}

void TfrmRecovery::TellLeftAlone(QWidget* Owner, const QStringList& LeftAlone)
{
    if (LeftAlone.isEmpty())
        return;
    // The text is the dialog's own, in its language section.
    const std::unique_ptr<TfrmRecovery> form(TfrmBase::Create<TfrmRecovery>(Owner));
    // The folder is shown with native separators, and the entries follow it one per line.
    const QString text = form->FormatLanguages(
        QStringLiteral("Message.JournalsLeftAlone"),
        QStringLiteral("These entries of the journal folder %s are no journals the program can read; they were left "
                       "alone:"),
        {QDir::toNativeSeparators(TReadingJournal::Folder())});
    TPublicHelper::MessageBox(form->Dialogs(), text + QLatin1Char('\n') + LeftAlone.join(QLatin1Char('\n')),
                              TPublicHelper::MB_OK | TPublicHelper::MB_ICONWARNING);
}
