#pragma once

#include "data/core/ReportLayout.h"
#include "data/ui/DataViewTexts.h"

#include <QColor>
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

    // What a summary page shows beyond the table, as the options say at the moment of printing.
    struct TSummaryParts
    {
        TReportSummarySettings Settings;
        bool LimitLines = true;
        QColor LowColor;
        QColor HighColor;
    };
    // The summary page's choice: whether the report begins with it now, what it shows, and
    // how the preview's check box keeps a change of it. No Wanted: the report as it always was.
    struct TSummaryChoice
    {
        std::function<bool()> Wanted;
        std::function<TSummaryParts()> Parts;
        std::function<void(bool)> Choose;
    };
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
                     const QStringList& titles, const TSummaryChoice& summary = {});

    // Opens the print preview of the report of dataSet's table on printer, replacing the one
    // open. It stays open beside the program and lays the report out again whenever the data
    // set changes; every layout takes the titles as they are then.
    // With a summary choice, the preview offers the summary page as a check box.
    TReportPreview* ShowPreview(QPrinter& printer, const TDataSet& dataSet, const TReportTexts& texts, TTitles titles,
                                const TSummaryChoice& summary = {});
    // The open preview, if any.
    TReportPreview* Preview() const;

    // The report of table with titles; with parts, it begins with the summary page, its texts
    // in the language of lookup.
    static std::unique_ptr<TReportPainter> NewReport(const TReportTexts& texts, const TMeasureTable& table,
                                                     const QStringList& titles, const TSummaryParts* parts = nullptr,
                                                     const TReportTexts::TLookup& lookup = {});

private:
    // The report as summary chooses it now, its texts in the view's language.
    std::unique_ptr<TReportPainter> ChosenReport(const TReportTexts& texts, const TMeasureTable& table,
                                                 const QStringList& titles, const TSummaryChoice& summary) const;
    void ReportError(const QString& text) const;
    QString PrintFailedText() const;

    QWidget* FParent;
    TDataViewTexts FTexts;
    TSaveChooser FChooseFile;
    TDialogsSource FDialogs;
    QPointer<TReportPreview> FPreview;
};
