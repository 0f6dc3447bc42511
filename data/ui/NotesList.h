#pragma once

#include <QPointer>
#include <QTabWidget>

#include <functional>

class QTableWidget;
class TChartNotes;

// The alarm episodes and notes of a data view as two compact tabs: "Alarms" (time, value,
// limit crossed, time it came back, empty while going on) and "Notes" (time, text). Values in
// the data set's unit, numbers in the user's notation. It follows the notes it is given.
class TNotesList : public QTabWidget
{
    Q_OBJECT

public:
    // The caption of key (the owner form's language text), or the English default.
    using TTexts = std::function<QString(const QString& key, const QString& fallback)>;

    TNotesList(TChartNotes* notes, TTexts texts, QWidget* parent = nullptr);

    QTableWidget* AlarmTable() const { return FAlarms; }
    QTableWidget* NoteTable() const { return FNotesTable; }
    // Fills both tables anew (also after a language change).
    void Refill();

signals:
    // A row of a table was double-clicked: the reading of row in the data view.
    void readingChosen(int row);

private:
    QString Text(const char* key, const char* fallback) const;

    QPointer<TChartNotes> FNotes;
    TTexts FTexts;
    QTableWidget* FAlarms = nullptr;
    QTableWidget* FNotesTable = nullptr;
};
