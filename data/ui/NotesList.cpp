/*
 * Shows a chart's alarm episodes and notes as two read-only tables on tabs, refilled from
 * TChartNotes each time it reports a change. Every cell stores a record row under Qt::UserRole,
 * and a double-click on any cell emits readingChosen with that row. Texts come from the FTexts
 * look-up, or from the English fallback when there is none.
 */
#include "data/ui/NotesList.h"

#include "data/ui/ChartNotes.h"
#include "localization/ui/PublicHelper.h"

#include <QHeaderView>
#include <QTableWidget>

namespace {

// One decimal, then the local separator: 21.46 gives "21.5" before conversion.
QString Number(double value)
{
    return TPublicHelper::ConvertNumberLocal(QString::number(value, 'f', 1));
}

// The table is read-only with single-row selection, rows one font height plus 4 pixels tall, and
// its last column stretched.
QTableWidget* MakeTable(QWidget* parent, const char* name, int columns)
{
    auto* table = new QTableWidget(0, columns, parent);
    table->setObjectName(QLatin1String(name));
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 4);
    table->horizontalHeader()->setStretchLastSection(true);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->setWordWrap(false);
    return table;
}

// The row goes under Qt::UserRole for the double-click handler; an empty tip sets no tool tip.
QTableWidgetItem* Cell(const QString& text, int row, const QString& tip = QString())
{
    auto* item = new QTableWidgetItem(text);
    item->setData(Qt::UserRole, row);
    if (!tip.isEmpty())
        item->setToolTip(tip);
    return item;
}

} // namespace

TNotesList::TNotesList(TChartNotes* notes, TTexts texts, QWidget* parent)
    : QTabWidget(parent),
      FNotes(notes),
      FTexts(std::move(texts))
{
    setObjectName(QStringLiteral("tabNotes"));
    setDocumentMode(true);
    // Refill addresses these tabs by index, 0 for alarms and 1 for notes, so the order of addTab
    // matters.
    FAlarms = MakeTable(this, "tblAlarms", 4);
    FNotesTable = MakeTable(this, "tblNotes", 2);
    addTab(FAlarms, QString());
    addTab(FNotesTable, QString());
    // For a finished episode, a double-click on its Back cell yields its end row rather than its
    // start row.
    for (QTableWidget* table : {FAlarms, FNotesTable})
        connect(table, &QTableWidget::itemDoubleClicked, this,
                [this](QTableWidgetItem* item) { emit readingChosen(item->data(Qt::UserRole).toInt()); });
    connect(FNotes, &TChartNotes::changed, this, [this] { Refill(); });
    // Filled once here so the tabs and headers have texts before the first change signal.
    Refill();
}

QString TNotesList::Text(const char* key, const char* fallback) const
{
    const QString k = QLatin1String(key);
    const QString f = QString::fromUtf8(fallback);
    return FTexts ? FTexts(k, f) : f;
}

void TNotesList::Refill()
{
    // Without notes the tables stay empty and the tabs keep no text.
    if (!FNotes)
        return;
    const TCurveNotes& notes = FNotes->Notes();
    const QList<TAlarmEpisode>& episodes = notes.Episodes();
    // "%d" takes the count, so "Alarms (%d)" with three episodes shows "Alarms (3)".
    setTabText(0,
               Text("String.AlarmsTab", "Alarms (%d)").replace(QLatin1String("%d"), QString::number(episodes.size())));
    setTabText(
        1, Text("String.NotesTab", "Notes (%d)").replace(QLatin1String("%d"), QString::number(notes.Notes().size())));
    FAlarms->setHorizontalHeaderLabels({Text("String.AlarmTime", "Time"), Text("String.AlarmValue", "Value"),
                                        Text("String.AlarmLimit", "Limit"), Text("String.AlarmBack", "Back")});
    FNotesTable->setHorizontalHeaderLabels({Text("String.NoteTime", "Time"), Text("String.NoteText", "Note")});

    const QString high = Text("String.AlarmHigh", "High");
    const QString low = Text("String.AlarmLow", "Low");
    // setRowCount trims or extends the table, and setItem replaces each old item.
    FAlarms->setRowCount(int(episodes.size()));
    for (int i = 0; i < episodes.size(); ++i) {
        const TAlarmEpisode& e = episodes[i];
        const QString unit = Temperature::Symbol(e.Unit);
        const bool isHigh = e.Kind == TAlarmEpisode::TKind::High;
        FAlarms->setItem(i, 0, Cell(e.Time, e.Row, e.Date + QLatin1Char(' ') + e.Time));
        FAlarms->setItem(i, 1, Cell(Number(e.Value) + QLatin1Char(' ') + unit, e.Row));
        // The limit without its unit (the value beside it names it): the four columns fit the
        // panel under the grid.
        FAlarms->setItem(i, 2,
                         Cell((isHigh ? high + QStringLiteral(" > ") : low + QStringLiteral(" < ")) + Number(e.Limit),
                              e.Row, Number(e.Limit) + QLatin1Char(' ') + unit));
        // An ongoing episode leaves the Back cell blank, pointing it at the start row.
        FAlarms->setItem(i, 3,
                         Cell(e.Ongoing() ? QString() : e.EndTime, e.Ongoing() ? e.Row : e.EndRow,
                              e.Ongoing() ? QString() : e.EndDate + QLatin1Char(' ') + e.EndTime));
        const QColor tint = isHigh ? QColor(255, 0, 0) : QColor(0, 0, 255);
        // On a dark base (lightness below 128) the red or blue is lightened so it stays readable.
        FAlarms->item(i, 2)->setForeground(palette().color(QPalette::Base).lightness() < 128 ? tint.lighter(170)
                                                                                             : tint);
    }
    const QList<TCurveNote>& list = notes.Notes();
    FNotesTable->setRowCount(int(list.size()));
    for (int i = 0; i < list.size(); ++i) {
        FNotesTable->setItem(i, 0, Cell(list[i].Time, list[i].Row, list[i].Date + QLatin1Char(' ') + list[i].Time));
        FNotesTable->setItem(i, 1, Cell(list[i].Text, list[i].Row, list[i].Text));
    }
    // Scrolls so the newest episode shows.
    if (!episodes.isEmpty())
        FAlarms->scrollToBottom();
}
