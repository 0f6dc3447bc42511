/*
 * Mirrors a TCurveNotes collection on a TDataChart as one vertical line and one short label per
 * note. Adding, merging and clearing change FNotes and then call Rebuild, which deletes every
 * chart item and makes one pair per note. Place sets the positions of the items and runs again
 * before each replot, because zooms and the time axis move the keys. Every change to the notes
 * emits changed(), and the notes follow the data set's cleared and unitChanged signals.
 */
#include "data/ui/ChartNotes.h"

#include "data/core/DataSet.h"
#include "data/ui/DataChart.h"

#include <QFontMetrics>

#include <cmath>
#include <limits>

namespace {

// Long texts are cut on the chart; the list shows them whole.
constexpr int MaxLabelChars = 24;

// Collapses whitespace and keeps at most 24 characters: a 30-character text becomes its first 23
// characters plus one closing mark. An empty or blank text gets a single marker, so the note still
// has a visible label.
QString LabelText(const QString& text)
{
    QString line = text.simplified();
    if (line.size() > MaxLabelChars)
        line = line.left(MaxLabelChars - 1) + QChar(0x2026);
    return line.isEmpty() ? QStringLiteral("\u25BC") : line;
}

} // namespace

TChartNotes::TChartNotes(TDataChart* chart, TDataSet* data, QObject* parent)
    : QObject(parent),
      FChart(chart),
      FData(data)
{
    connect(FData, &TDataSet::cleared, this, [this] { Clear(); });
    // Only the stored values change with the unit; the labels show the note texts, so no Rebuild
    // is needed.
    connect(FData, &TDataSet::unitChanged, this, [this](TTempUnit unit) {
        FNotes.ConvertAll(unit);
        emit changed();
    });
    // Positions are worked out again before every replot, so the items follow zooms and a switch
    // of the time axis without being rebuilt.
    connect(FChart, &QCustomPlot::beforeReplot, this, [this] { Place(); });
}

TChartNotes::~TChartNotes()
{
    // The chart may be gone already (it owns the items then).
    if (FChart)
        for (const TItems& items : FItems) {
            FChart->removeItem(items.Line);
            FChart->removeItem(items.Label);
        }
}

QColor TChartNotes::Color()
{
    return {255, 128, 0};
}

int TChartNotes::AddNote(int row, const QString& text)
{
    const TMeasureTable& table = FData->Table();
    // A row outside the table adds nothing and returns -1, with no signal.
    if (row < 0 || row >= table.RecordCount())
        return -1;
    const int index = FNotes.AddNote({row, table.Date(row), table.Time(row), text});
    Rebuild();
    emit changed();
    emit noteAdded(index);
    return index;
}

QList<int> TChartNotes::FeedAlarm(int row, bool inHigh, bool inLow, double highLimit, double lowLimit)
{
    const TMeasureTable& table = FData->Table();
    if (row < 0 || row >= table.RecordCount())
        return {};
    QList<int> changedEpisodes = FNotes.Feed(row, table.Date(row), table.Time(row), FData->DisplayValue(row),
                                             FData->TempUnit(), inHigh, inLow, highLimit, lowLimit);
    // changed() fires only when some episode began or ended.
    if (!changedEpisodes.isEmpty())
        emit changed();
    return changedEpisodes;
}

void TChartNotes::Merge(const TCurveNotes& notes, int rowOffset)
{
    if (notes.IsEmpty())
        return;
    // Shifting by rowOffset and converting the unit happen on a copy, which leaves the caller's
    // notes untouched. The merge into FNotes then uses offset 0.
    TCurveNotes moved;
    moved.Merge(notes, rowOffset);
    moved.ConvertAll(FData->TempUnit());
    FNotes.Merge(moved, 0);
    Rebuild();
    emit changed();
}

void TChartNotes::Clear()
{
    // Clearing notes that are already empty emits nothing and leaves the items alone.
    if (FNotes.IsEmpty())
        return;
    FNotes.Clear();
    Rebuild();
    emit changed();
}

int TChartNotes::NearestRow(QPointF coords) const
{
    if (!FChart)
        return -1;
    const TReadingIndex& index = FChart->Index();
    QCPAxis* keyAxis = FChart->xAxis;
    QCPAxis* valueAxis = FChart->yAxis;
    const double x = keyAxis->coordToPixel(coords.x());
    const double y = valueAxis->coordToPixel(coords.y());
    int best = -1;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (int g = 0; g < index.GroupCount(); ++g) {
        // Each group offers only its point nearest by key. The winner is the group with the
        // smallest squared pixel distance, and on a tie the earlier group is kept. Example:
        // offsets of (3, 4) give 25 and (6, 0) give 36, so the first is chosen.
        const int point = FChart->TimeAxis() ? index.NearestByTime(g, coords.x()) : index.NearestByIndex(g, coords.x());
        const int row = index.Row(g, point);
        if (row < 0 || row >= FData->RecordCount())
            continue;
        const double key = FChart->RowKey(row);
        if (!std::isfinite(key))
            continue;
        const double dx = keyAxis->coordToPixel(key) - x;
        const double dy = valueAxis->coordToPixel(FData->DisplayValue(row)) - y;
        const double distance = dx * dx + dy * dy;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = row;
        }
    }
    return best;
}

double TChartNotes::NoteKey(int index) const
{
    // No chart, or an index outside the notes, gives NaN, which Place also treats as not shown.
    if (!FChart || index < 0 || index >= FNotes.Notes().size())
        return std::nan("");
    return FChart->RowKey(FNotes.Notes()[index].Row);
}

void TChartNotes::Rebuild()
{
    if (!FChart)
        return;
    for (const TItems& items : FItems) {
        FChart->removeItem(items.Line);
        FChart->removeItem(items.Label);
    }
    FItems.clear();
    const QPen pen(Color(), 1);
    for (const TCurveNote& note : FNotes.Notes()) {
        TItems items;
        // The line's points keep plot coordinates. Place puts them at (key, 0) and (key, 1), which
        // makes a vertical line at the key.
        items.Line = new QCPItemStraightLine(FChart);
        items.Line->setPen(pen);
        items.Line->setSelectable(false);
        items.Line->setAntialiased(false); // one pixel column in the note's own colour
        items.Label = new QCPItemText(FChart);
        items.Label->position->setTypeX(QCPItemPosition::ptPlotCoords);
        // The label's y is a fraction of the axis rect, so the 0 that Place uses is the top of the
        // plot whatever the value range.
        items.Label->position->setTypeY(QCPItemPosition::ptAxisRectRatio);
        items.Label->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
        items.Label->setPadding(QMargins(3, 2, 3, 2));
        items.Label->setColor(Color());
        items.Label->setText(LabelText(note.Text));
        items.Label->setSelectable(false);
        FItems << items;
    }
    Place();
    FChart->RequestReplot();
}

void TChartNotes::Place()
{
    if (!FChart)
        return;
    const QList<TCurveNote>& notes = FNotes.Notes();
    for (int i = 0; i < FItems.size() && i < notes.size(); ++i) {
        const double key = FChart->RowKey(notes[i].Row);
        const bool shown = std::isfinite(key);
        FItems[i].Line->setVisible(shown);
        FItems[i].Label->setVisible(shown);
        if (!shown)
            continue;
        FItems[i].Line->point1->setCoords(key, 0.0);
        FItems[i].Line->point2->setCoords(key, 1.0);
        FItems[i].Label->position->setCoords(key, 0.0);
        // The label font follows the chart's (a language with other glyphs).
        FItems[i].Label->setFont(FChart->font());
        // Right of its line, or left of it where the plot would cut it off (a note on the
        // latest reading).
        const QFontMetrics metrics(FChart->font());
        const double x = FChart->xAxis->coordToPixel(key);
        const int width = metrics.horizontalAdvance(FItems[i].Label->text()) + 8;
        // Example: with the line at x 780, a label 60 pixels wide and the plot running from 50 to
        // 800, the label would end at 840, so it goes left of the line. When neither side has
        // room, it stays on the right.
        const bool left = x + width > FChart->axisRect()->right() && x - width >= FChart->axisRect()->left();
        FItems[i].Label->setPositionAlignment((left ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop);
    }
}
