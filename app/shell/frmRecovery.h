#pragma once

#include "data/core/ReadingJournal.h"
#include "forms/frmBusiness.h"

#include <QList>
#include <QString>

#include <functional>

class QButtonGroup;
class QGridLayout;
class QLabel;
class QPushButton;
class QRadioButton;
class QScrollArea;

// "Recover readings": the journals of measurements and imports whose readings were never saved
// (the program or the machine stopped, or the tab was closed), one line per session: "Recover
// N readings taken on <date> <time> on COM<n>?" with Open (into a data view), Discard (the
// journal is deleted, nothing more is asked) and Later (offered again at the next start; the
// choice every line starts with). OK takes the choices; closing the window any other way
// leaves every session for later.
class TfrmRecovery : public TfrmBusiness
{
    Q_OBJECT

public:
    enum class TChoice { Open, Discard, Later };

    explicit TfrmRecovery(QWidget* AOwner = nullptr, QWidget* ADockParent = nullptr);
    ~TfrmRecovery() override;

    // One line per session, each set to Later.
    void SetEntries(const QList<TJournalEntry>& Entries);
    const QList<TJournalEntry>& Entries() const { return FEntries; }
    int RowCount() const { return static_cast<int>(FRows.size()); }
    // The question of line Row as shown.
    QString RowText(int Row) const;
    TChoice Choice(int Row) const;
    void SetChoice(int Row, TChoice Choice);
    QList<TChoice> Choices() const;
    // The choice's button of line Row (tests and screenshots look at them).
    QRadioButton* ChoiceButton(int Row, TChoice Choice) const;
    // Presses OK: the choices are taken and a modal run ends.
    void Accept();

    // The question for one session, with the session's date and time in the user's short
    // formats.
    QString SessionText(const TJournalEntry& Entry) const;

    // Asks about Entries: shows the form modally over Owner and returns the choice of every
    // session once OK was pressed, Later for every one when the window was closed otherwise.
    // With an answerer set, the filled form goes to the answerer instead of the screen.
    static QList<TChoice> Ask(QWidget* Owner, const QList<TJournalEntry>& Entries);

    // Tells in one message over Owner about the entries of the journal folder that are no
    // journals and were left alone (see TReadingJournal::Pending), one line each.
    static void TellLeftAlone(QWidget* Owner, const QStringList& LeftAlone);

    // Tests and screenshots answer without a person: the answerer gets the filled form, sets
    // the choices and returns true for OK, false for a window closed without OK. An empty
    // function restores the screen.
    using TAnswerer = std::function<bool(TfrmRecovery& Form)>;
    static void SetAnswerer(TAnswerer Answerer);

protected:
    void FormCreate() override;
    void LanguageLoaded() override;

private:
    struct TRow
    {
        QLabel* Text = nullptr;
        QRadioButton* Open = nullptr;
        QRadioButton* Discard = nullptr;
        QRadioButton* Later = nullptr;
        QButtonGroup* Group = nullptr;
    };

    void BuildRows();
    // The texts computed at run time: every line's question and its choices.
    void ApplyRowTexts();

    QList<TJournalEntry> FEntries;
    QList<TRow> FRows;
    bool FAccepted = false;

    // Components, named as the language files address them.
    QLabel* lblPrompt = nullptr;
    QScrollArea* sbxSessions = nullptr;
    QWidget* pnlSessions = nullptr;
    QGridLayout* FSessionsLayout = nullptr;
    QLabel* lblNote = nullptr;
    QPushButton* btnOK = nullptr;
};
