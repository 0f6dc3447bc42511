#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

class QLabel;
class QTableWidget;

// The window showing the figures of part of the readings (the x range the chart shows, or the
// rows selected in the grid): a line saying which part, and a small table, one line per data
// group and one for all of them. It shows what it is given; the data view works the figures
// out (one fold over the rows of the part) and gives them anew when the part changes.
class TRangeStatsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TRangeStatsDialog(QWidget* parent);

    // Shows caption above the table, the column titles and the rows (each as many texts as
    // titles); no rows: the table is empty and note says why.
    void Show(const QString& caption, const QStringList& titles, const QList<QStringList>& rows, const QString& note);

    QString Caption() const;
    QString Note() const;
    QTableWidget* Table() const { return FTable; }

private:
    QLabel* FCaption = nullptr;
    QTableWidget* FTable = nullptr;
    QLabel* FNote = nullptr;
};
