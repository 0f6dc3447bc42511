/*
 * Builds a modeless window of a word-wrapped caption, a read-only table selected by whole rows and
 * a note label hidden until used. Show replaces all of it on each call (title, caption, columns,
 * rows and note), so the caller passes the whole content every time. Caption and Note read the
 * labels back.
 */
#include "data/ui/RangeStatsDialog.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

TRangeStatsDialog::TRangeStatsDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("RangeStatsDialog"));
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    FCaption = new QLabel(this);
    FCaption->setObjectName(QStringLiteral("lblRangeCaption"));
    FCaption->setWordWrap(true);
    layout->addWidget(FCaption);
    FTable = new QTableWidget(this);
    FTable->setObjectName(QStringLiteral("tblRangeStats"));
    FTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    FTable->verticalHeader()->setVisible(false);
    FTable->setWordWrap(false);
    layout->addWidget(FTable, 1);
    FNote = new QLabel(this);
    FNote->setObjectName(QStringLiteral("lblRangeNote"));
    FNote->setVisible(false);
    layout->addWidget(FNote);
    resize(760, 170);
}

void TRangeStatsDialog::Show(const QString& caption, const QStringList& titles, const QList<QStringList>& rows,
                             const QString& note)
{
    setWindowTitle(caption);
    FCaption->setText(caption);
    // Updates stay off while the table is cleared and refilled, so it repaints once instead of
    // once per item.
    FTable->setUpdatesEnabled(false);
    FTable->clear();
    FTable->setColumnCount(int(titles.size()));
    FTable->setHorizontalHeaderLabels(titles);
    FTable->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        // Texts past the last title are dropped and a short row leaves its last cells empty: with
        // 5 titles, a row of 6 texts shows 5.
        for (int c = 0; c < rows[r].size() && c < titles.size(); ++c) {
            auto* item = new QTableWidgetItem(rows[r][c]);
            // Figures right-aligned, names and times as text.
            if (c >= 1 && c <= 4)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            FTable->setItem(r, c, item);
        }
    }
    FTable->resizeColumnsToContents();
    FTable->setUpdatesEnabled(true);
    FNote->setText(note);
    // The note takes room only when there is one.
    FNote->setVisible(!note.isEmpty());
}

QString TRangeStatsDialog::Caption() const
{
    return FCaption->text();
}

QString TRangeStatsDialog::Note() const
{
    return FNote->text();
}
