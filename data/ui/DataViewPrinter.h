#pragma once

#include "data/ui/DataViewTexts.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QPrinter;
class QWidget;
class TDataChart;
class TDataSet;
class TMeasureTable;
class TReportPainter;
class TReportPreview;
class TUserDialogs;
struct TReportTexts;

// The printing of a data view: its chart at once in landscape, its table as a paginated report
// printed straight away or through a print preview. It is given what it prints (the chart,
// the table or data set, the report's texts and column titles) and the printer at each call;
// the view keeps only the question whether it is busy.
class TDataViewPrinter
{
public:
    // Asks for the name of a file to write (dialog filter and the suffix a name typed without
    // one gets); empty when the user cancelled.
    using TSaveChooser = std::function<QString(const QString& filter, const QString& suffix)>;
    // The report's column titles as they are at the call.
    using TTitles = std::function<QStringList()>;

    // The preview is a child of parent; messages use texts; a printer that writes a file asks
    // chooseFile for its name.
    // The dialogs the printer asks its questions through (the view's).
    using TDialogsSource = std::function<TUserDialogs&()>;

    TDataViewPrinter(QWidget* parent, TDataViewTexts texts, TSaveChooser chooseFile, TDialogsSource dialogs);
    // Closes the open preview: it never outlives what it shows.
    ~TDataViewPrinter();
    TDataViewPrinter(const TDataViewPrinter&) = delete;
    TDataViewPrinter& operator=(const TDataViewPrinter&) = delete;

    // Runs paint on printer. A printer that writes a file writes it under a name asked for now
    // (".pdf" added when missing; an existing file is replaced only once the user agrees),
    // through a temporary file and the safe writer, so that a failed print keeps an older
    // file. False when the user cancelled, or when the print failed (the user told).
    bool RunPrint(QPrinter& printer, const std::function<bool(QPrinter&)>& paint);

    // Prints chart on one landscape page, stretched to the page within its margins; the
    // printer's orientation and job title are back as they were afterwards. The hover tracer
    // and the chosen reading's mark stay off the paper (the mark stays on the screen).
    bool PrintChart(QPrinter& printer, TDataChart& chart);

    // Prints the report of table, every page (see RunPrint); false when it did not.
    bool PrintReport(QPrinter& printer, const TReportTexts& texts, const TMeasureTable& table,
                     const QStringList& titles);

    // Opens the print preview of the report of dataSet's table on printer, replacing the one
    // open. It stays open beside the program and lays the report out again whenever the data
    // set changes; every layout takes the titles as they are then.
    TReportPreview* ShowPreview(QPrinter& printer, const TDataSet& dataSet, const TReportTexts& texts, TTitles titles);
    // The open preview, if any.
    TReportPreview* Preview() const;

    // The report of table with titles.
    static std::unique_ptr<TReportPainter> NewReport(const TReportTexts& texts, const TMeasureTable& table,
                                                     const QStringList& titles);

private:
    void ReportError(const QString& text) const;
    QString PrintFailedText() const;

    QWidget* FParent;
    TDataViewTexts FTexts;
    TSaveChooser FChooseFile;
    TDialogsSource FDialogs;
    QPointer<TReportPreview> FPreview;
};
