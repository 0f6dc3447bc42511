// TfrmDataView: the notes and alarm episodes of its readings, kept in a file beside each .lab
// file written ("<name>.lab.notes") and read back with it, and their list under the grid.

#include "data/core/CurveNotes.h"
#include "data/core/ReadingJournal.h"
#include "data/ui/ChartNotes.h"
#include "data/ui/DataChart.h"
#include "data/ui/NotesList.h"
#include "data/ui/frmDataView.h"
#include "localization/ui/PublicHelper.h"
#include "localization/ui/UserDialogs.h"

#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QVBoxLayout>

// The list is created on the first call and parented to pnlLeft. It joins that pane's layout only
// if the layout is a QVBoxLayout. Once any call passes always as true, the list stays shown for
// the view's lifetime; otherwise it is shown only while there are notes.
TNotesList* TfrmDataView::NotesList(bool always)
{
    FNotesListAlways = FNotesListAlways || always;
    if (!FNotesList) {
        FNotesList = new TNotesList(
            FNotes, [this](const QString& key, const QString& fallback) { return GetLanguages(key, fallback); },
            pnlLeft);
        if (auto* left = qobject_cast<QVBoxLayout*>(pnlLeft->layout()))
            left->addWidget(FNotesList);
        // The list is at most twelve text lines tall.
        FNotesList->setMaximumHeight(FNotesList->fontMetrics().height() * 12);
        connect(FNotes, &TChartNotes::changed, FNotesList,
                [this] { FNotesList->setVisible(FNotesListAlways || !FNotes->Notes().IsEmpty()); });
        // A row of the list shows its reading in the grid and on the chart.
        connect(FNotesList, &TNotesList::readingChosen, this, [this](int row) {
            // A row outside the current readings is ignored.
            if (row < 0 || row >= FDataSet->RecordCount())
                return;
            FDataSet->SetCurrentRow(row);
            FollowCurrentRecord();
        });
    }
    FNotesList->setVisible(FNotesListAlways || !FNotes->Notes().IsEmpty());
    return FNotesList;
}

// The text is stored even when it is empty, but only a non-empty text reaches the chart's footer,
// so clearing the message leaves the footer as it was.
void TfrmDataView::ShowNotesMessage(const QString& text)
{
    FNotesMessage = text;
    if (!text.isEmpty())
        FChart->SetFootText(text);
}

// The sidecar stores row numbers as they are in the file written, not as they are in the view.
void TfrmDataView::SaveNotes(const QString& FileName, int DataGroupIndex)
{
    // A pipe or a device gets the readings alone.
    if (!QFileInfo(FileName).isFile())
        return;
    const TMeasureTable& table = FDataSet->Table();
    // Rows of the view -> rows of the file: the records of the group written, counted.
    std::vector<int> fileRows(size_t(table.RecordCount()), -1);
    int n = 0;
    for (int row = 0; row < table.RecordCount(); ++row)
        if (DataGroupIndex < 0 || table.DataGroupIndex(row) == DataGroupIndex)
            fileRows[size_t(row)] = n++;
    // A row outside the table also maps to -1.
    const auto fileRow = [&fileRows](int row) {
        return row >= 0 && row < int(fileRows.size()) ? fileRows[size_t(row)] : -1;
    };
    QString error;
    // A successful write clears the message left by an earlier failure.
    if (FNotes->Notes().WriteSidecar(FileName, fileRow, error)) {
        FNotesMessage.clear();
        return;
    }
    // The readings are saved; their notes are not.
    const QString text = FormatLanguages(
        QStringLiteral("Message.NotesNotSaved"),
        QStringLiteral("The readings are saved, but their notes and alarms are not: %s"), {error});
    FNotesMessage = text;
    // The message is stored before the warning box opens.
    TPublicHelper::MessageBox(Dialogs(), text, TPublicHelper::MB_OK | TPublicHelper::MB_ICONWARNING);
}

// The rows from first to first+count-1 are the ones just read, and the resolver is given their
// dates and times. A journal carries its own notes; other files look for their sidecar.
void TfrmDataView::OpenNotes(const QString& FileName, int first, int count, bool journal)
{
    const TMeasureTable& table = FDataSet->Table();
    const TCurveNotes::TResolve resolve = TCurveNotes::GroupResolver(
        first, count, [&table](int row) { return table.Date(row); }, [&table](int row) { return table.Time(row); });
    TCurveNotes read;
    if (journal) {
        // A journal has no sidecar, so an earlier notes message stays as it is.
        TReadingJournal::RecoverNotes(FileName, read, resolve);
    } else {
        const QString sidecar = TCurveNotes::SidecarName(FileName);
        const TCurveNotes::TReadResult result = TCurveNotes::Read(sidecar, read, resolve);
        if (!result.Ok) {
            // The readings open; the file beside them stays as it is until the next save.
            ShowNotesMessage(FormatLanguages(QStringLiteral("Message.NotesNotRead"),
                                             QStringLiteral("Notes and alarms left out: %s: %s"),
                                             {QDir::toNativeSeparators(QFileInfo(sidecar).fileName()), result.Error}));
            // A failed read returns before Merge, so no notes from this file are added.
            return;
        }
        FNotesMessage.clear();
    }
    // The list is created only when something was read, so a file without notes does not bring it
    // up.
    FNotes->Merge(read, 0);
    if (!read.IsEmpty())
        NotesList();
}

namespace {

// The question of a note: its reading and a line of text.
class TNoteDialog : public QDialog
{
public:
    // The caller reads Edit after exec; the dialog owns the label, the edit and the buttons.
    TNoteDialog(QWidget* parent, const QString& caption, const QString& prompt) : QDialog(parent)
    {
        setObjectName(QStringLiteral("frmNote"));
        setWindowTitle(caption);
        auto* layout = new QVBoxLayout(this);
        auto* label = new QLabel(prompt, this);
        label->setObjectName(QStringLiteral("lblNote"));
        layout->addWidget(label);
        Edit = new QLineEdit(this);
        Edit->setObjectName(QStringLiteral("edtNote"));
        Edit->setMinimumWidth(280);
        layout->addWidget(Edit);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        layout->addWidget(buttons);
    }

    QLineEdit* Edit = nullptr;
};

} // namespace

// FChart and FDataSet must exist before this is called. Each filling of the chart's context menu
// adds a Mark action.
void TfrmDataView::ConnectNotes()
{
    FNotes = new TChartNotes(FChart, FDataSet, this);
    connect(FChart, &TDataChart::contextMenuFilling, this, [this](QMenu* menu, QPointF coords) {
        const int row = FNotes->NearestRow(coords);
        menu->addSeparator();
        QAction* mark = menu->addAction(
            GetLanguages(QStringLiteral("String.MarkReading"), QStringLiteral("Mark\u2026")));
        mark->setObjectName(QStringLiteral("actMarkReading"));
        // The action is disabled when no reading is near the click (row -1) or while the view is
        // busy.
        mark->setEnabled(row >= 0 && !Busy());
        // The row is captured when the menu opens, so the note goes to the reading under the
        // click.
        connect(mark, &QAction::triggered, this, [this, row] { AskNote(row); });
    });
}

// Returns -1 for a row out of range or a cancelled dialog, otherwise what AddNote returns.
int TfrmDataView::AskNote(int row)
{
    if (row < 0 || row >= FDataSet->RecordCount())
        return -1;
    const TMeasureTable& table = FDataSet->Table();
    // The reading has one decimal place, the local separator and the unit symbol, e.g. 21.46 in °C
    // gives "21.5 °C".
    const QString reading = TPublicHelper::ConvertNumberLocal(QString::number(FDataSet->DisplayValue(row), 'f', 1))
                            + QLatin1Char(' ') + Temperature::Symbol(FDataSet->TempUnit());
    TNoteDialog dialog(this, GetLanguages(QStringLiteral("String.MarkCaption"), QStringLiteral("Mark")),
                       FormatLanguages(QStringLiteral("String.MarkPrompt"),
                                       QStringLiteral("Note on the reading %s of %s:"),
                                       {reading, table.Date(row) + QLatin1Char(' ') + table.Time(row)}));
    if (!Dialogs().AskForm(dialog, [&dialog] { return dialog.exec() == QDialog::Accepted; }))
        return -1;
    // The text is trimmed; an empty text is still passed to AddNote.
    return FNotes->AddNote(row, dialog.Edit->text().trimmed());
}
