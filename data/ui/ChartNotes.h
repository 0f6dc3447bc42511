#pragma once

#include "data/core/CurveNotes.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>

class QCPItemStraightLine;
class QCPItemText;
class TDataChart;
class TDataSet;

// The notes and alarm episodes of a data view's readings, drawn on its chart: each note a
// vertical line at its reading with its text at the top of the plot. They follow the data set:
// cleared with it, episodes converted into its unit; the lines move with the readings (a zoom,
// the time axis). Whoever adds or reads them (the live form, the files) goes through here, and
// changed() tells the lists.
class TChartNotes : public QObject
{
    Q_OBJECT

public:
    TChartNotes(TDataChart* chart, TDataSet* data, QObject* parent = nullptr);
    ~TChartNotes() override;

    const TCurveNotes& Notes() const { return FNotes; }

    // A note on the reading of row; returns its index among Notes().Notes().
    int AddNote(int row, const QString& text);
    // The alarm rule for the reading of row (see TCurveNotes::Feed), its value in the data
    // set's unit. Returns the episodes that began or ended.
    QList<int> FeedAlarm(int row, bool inHigh, bool inLow, double highLimit, double lowLimit);
    // Adds notes and episodes read from a file or a journal whose readings begin at rowOffset.
    void Merge(const TCurveNotes& notes, int rowOffset);
    void Clear();

    // The reading drawn nearest to the plot point coords (key, value), over all series; -1
    // when no reading is drawn.
    int NearestRow(QPointF coords) const;

    // The colour of the note lines and texts.
    static QColor Color();
    // The x of note `index` on the chart as drawn last (NaN when not shown).
    double NoteKey(int index) const;

signals:
    void changed();
    // Note `index` was added by AddNote (not by Merge).
    void noteAdded(int index);

private:
    // Makes the chart's items for the notes anew.
    void Rebuild();
    // Puts every item at its reading's x (run before each replot).
    void Place();

    QPointer<TDataChart> FChart;
    TDataSet* FData = nullptr;
    TCurveNotes FNotes;
    struct TItems
    {
        QCPItemStraightLine* Line = nullptr;
        QCPItemText* Label = nullptr;
    };
    QList<TItems> FItems;
};
