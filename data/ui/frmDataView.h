#pragma once

#include "data/core/ChartRange.h"
#include "data/core/DataSet.h"
#include "data/core/MeasureTable.h"
#include "data/core/ReportLayout.h"
#include "data/ui/DataViewExporter.h"
#include "forms/frmBaseDataView.h"

#include <QColor>
#include <QDateTime>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>

class QAction;
class QLabel;
class QLineEdit;
class QPrinter;
class QProgressBar;
class QSplitter;
class QTableView;
class QWidget;
class QCPGraph;
class TDataChart;
class TDataViewPrinter;
class TDataGridModel;
class TRedrawGate;
class TReportPreview;
class TDataViewInteraction;
struct TGridAlarm;

// "Data View & Analyze": a table of temperature readings shown as a grid beside a line
// chart (one curve per data group), with minimum, maximum and average, zoom and scroll,
// and .lab files. Stand-alone it fills from files; the real-time and import forms embed one
// each and feed it through AppendData or straight through its data set: chart, grid and
// summary bar follow the data set's signals, whoever changes it.
class TfrmDataView : public TfrmBaseDataView
{
    Q_OBJECT

public:
    explicit TfrmDataView(QWidget* AOwner = nullptr, QWidget* ADockParent = nullptr);
    ~TfrmDataView() override;

    // --- state ---------------------------------------------------------------------------
    bool Loading() const { return FLoading; }
    bool Saving() const { return FSaving; }
    bool Exporting() const { return FExporting; }
    int RecordCount() const { return FDataSet->RecordCount(); }
    double Min() const { return FDataSet->Min(); }
    double Max() const { return FDataSet->Max(); }
    double Total() const { return FDataSet->Total(); }
    double Avg() const { return FDataSet->Avg(); }
    const QVector<QColor>& SeriesColors() const;
    const QVector<QColor>& GridColors() const;
    bool FooterVisible() const { return FFooterVisible; }
    void SetFooterVisible(bool Value);

    // --- readings ------------------------------------------------------------------------
    // Appends a reading taken now, in the display unit. Returns its RecNo.
    int AppendData(const QString& AEms, double AMeaValue);
    // Appends a reading with explicit unit, date and time. Returns its RecNo.
    int AppendData(const QString& AUnit, const QString& AEms, const QString& ADate, const QString& ATime,
                   double AMeaValue);
    // Creates the chart series of a new data group.
    QCPGraph* NewSeries();

    // --- contract ------------------------------------------------------------------------
    bool CheckBusy() override;
    QString SaveData() override;
    QString ExportData() override;
    void ClearData() override;
    void ChangeTempUnit() override;
    void PrintChart() override;
    void PrintData() override;

    // --- printing (TDataViewPrinter does it) ----------------------------------------------
    // Paints the grid report, every page, onto printer (see RunPrint); false when it did not.
    bool PrintReport(QPrinter* printer);
    // Runs paint on printer. A printer that writes a file writes it under a name asked for now
    // through the file chooser (".pdf" added when missing; an existing file is replaced only
    // once the user agrees), through a temporary file and the safe writer, so that a failed
    // print keeps an older file. False when the user cancelled, or when the print failed (the
    // user told).
    bool RunPrint(QPrinter& printer, const std::function<bool(QPrinter&)>& paint);
    // The printing of this view.
    TDataViewPrinter* Printer() const { return FPrinter.get(); }
    // The report's title and footers as built when the view was created.
    const TReportTexts& ReportTexts() const { return FReportTexts; }
    // The open print preview of the report, if any; it closes with the view.
    TReportPreview* PrintPreview() const;

    // --- files (TDataViewExporter writes them) -------------------------------------------
    // Writes the records of one group (-1: all) to FileName; true when a file was written.
    bool SaveData(const QString& FileName, int DataGroupIndex);
    // Asks for a .lab file and opens it; the chosen name, or empty.
    QString OpenData();
    // Appends the readings of FileName as a new data group; true when the file held a line.
    bool OpenData(const QString& FileName);
    // Appends the complete readings of a reading journal as a new data group (a line cut off
    // at its end is left out); true when it held one.
    bool OpenJournal(const QString& FileName);
    // Writes the records of one group (-1: all) as a workbook to FileName; true when written.
    bool ExportData(const QString& FileName, int DataGroupIndex);

    // --- chart ---------------------------------------------------------------------------
    // Shifts one axis by percent of its span.
    void ScrollAxis(TChartAxis Axis, double percent);
    // Scrolls both horizontal (Top, Bottom) or both vertical (Left, Right) axes, as the move
    // buttons do.
    void MoveChart(Qt::Orientation Direction, double percent);
    void ZoomChart(double percent);
    void ResetZoom();
    // The zoom saved by the first zoom since creation or the last reset (mouse and keyboard
    // gestures save through it too).
    TChartRange& ZoomState() { return FZoom; }
    // Value under the mouse, gestures, time axis, legend and the link of chart and grid.
    TDataViewInteraction* Interaction() const { return FInteraction; }
    // When the view draws what changed (the current record followed, the chart replotted):
    // once per pass of the event loop, a few times a second while readings stream, never while
    // a file is read or written.
    TRedrawGate* Redraws() const { return FRedraw; }

    // --- parts, for the embedding forms and tests -------------------------------------------
    TDataSet* DataSet() const { return FDataSet; }
    const TMeasureTable& Table() const { return FDataSet->Table(); }
    TDataChart* Chart() const { return FChart; }
    TDataGridModel* GridModel() const { return FGridModel; }
    QTableView* Grid() const { return dbgData; }
    QLineEdit* FileCountEdit() const { return edtFileCount; }
    QLineEdit* RecordsEdit() const { return edtRecords; }
    QLineEdit* MinValueEdit() const { return edtMinValue; }
    QLineEdit* MaxValueEdit() const { return edtMaxValue; }
    QProgressBar* Progress() const { return ProgressBar; }
    QWidget* BottomPanel() const { return pnlBottom; }
    // The panel holding the grid; an embedding form may put a panel of its own above the grid.
    QWidget* LeftPanel() const { return pnlLeft; }

    // The clock of AppendData(AEms, AMeaValue); the computer's local time by default.
    void SetClock(std::function<QDateTime()> clock) { FClock = std::move(clock); }

signals:
    // The records of DataGroupIndex (-1: all of them) were written to fileName.
    void dataSaved(const QString& fileName, int dataGroupIndex);
    // The readings of fileName were read into the view (OpenData).
    void dataOpened(const QString& fileName);
    // The view is about to draw what changed: an embedding form brings the chart's texts up to
    // date now.
    void redrawing();

protected:
    bool ReadBusy() const override;
    bool ReadIsEmpty() const override;
    void FormCreate() override;
    void LanguageLoaded() override;

private:
    void BuildLayout();
    // Runs open (which appends one data group to the data set) as a load: busy flag, file count,
    // progress, the current record followed, read errors told. Returns what open returned.
    TLabFile::TOpenResult LoadGroup(const std::function<TLabFile::TOpenResult()>& open);
    void CreateActions();
    // The texts the view computes from language texts: the left axis title and the grid's
    // column titles.
    void ApplyComputedTexts();
    TTempUnit TempUnit();
    TGridAlarm AlarmSettings();
    QString LeftAxisTitle(TTempUnit tempUnit);
    void SetLeftAxisToStatistics();
    void FollowCurrentRecord();
    // Rows came in: the grid follows the current record and the chart is replotted at the next
    // redraw.
    void ShowNewRows();
    // The words of the chart's notices for following and readings without time.
    void ApplyChartPartTexts();
    // The redraw: the current record followed when rows came in, the chart replotted.
    void Redraw();
    // Chart, grid and summary bar subscribe to the data set.
    void ConnectDataSet();
    void ShowSummary();
    void ClearSummary();
    void RefreshChart();
    QString ChooseFile(bool save);
    QString ChooseFile(bool save, const QString& filter, const QString& suffix);
    // Bulk work: progress bar, repaint at a bounded rate.
    void BeginBulk(bool& flag);
    void EndBulk(bool& flag);
    bool BulkProgress(qint64 done, qint64 total);
    void ReportError(const QString& text);
    void PrepareReport();
    // The grid's column titles as they are now, for the report.
    QStringList ReportColumnTitles() const;
    // The bulk hooks of a write that flag marks.
    TDataViewExporter::TBulk Bulk(bool& flag);

    static QString FormatGeneral(double value);
    static QString FormatPair(double a, double b);

    // What the MIN and MAX boxes show: nothing, the table's range after readings, or
    // "file / table" pairs after a file was opened.
    enum class TSummaryForm { None, Readings, File };

    TDataSet* FDataSet = nullptr;
    TSummaryForm FSummaryForm = TSummaryForm::None;
    bool FLoading = false;
    bool FSaving = false;
    bool FExporting = false;
    bool FFooterVisible = true;
    TChartRange FZoom;
    std::function<QDateTime()> FClock;
    QElapsedTimer FRepaintTimer;
    TReportTexts FReportTexts;
    std::unique_ptr<TDataViewPrinter> FPrinter;
    std::unique_ptr<TDataViewExporter> FExporter;

    TDataChart* FChart = nullptr;
    TDataGridModel* FGridModel = nullptr;
    TDataViewInteraction* FInteraction = nullptr;
    TRedrawGate* FRedraw = nullptr;
    bool FFollowPending = false;

    // Components, named as the language files address them.
    QSplitter* splMain = nullptr;
    QWidget* pnlLeft = nullptr;
    QTableView* dbgData = nullptr;
    QWidget* pnlButtons = nullptr;
    QWidget* pnlBottom = nullptr;
    QLabel* lblFileCount = nullptr;
    QLabel* lblRecords = nullptr;
    QLabel* lblMinValue = nullptr;
    QLabel* lblMaxValue = nullptr;
    QLineEdit* edtFileCount = nullptr;
    QLineEdit* edtRecords = nullptr;
    QLineEdit* edtMinValue = nullptr;
    QLineEdit* edtMaxValue = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QAction* actPrint = nullptr;
    QAction* actZoomIn = nullptr;
    QAction* actZoomOut = nullptr;
    QAction* actResetZoom = nullptr;
    QAction* actMoveLeft = nullptr;
    QAction* actMoveDown = nullptr;
    QAction* actMoveUp = nullptr;
    QAction* actMoveRight = nullptr;
    QAction* actOpen = nullptr;
    QAction* actSave = nullptr;
    QAction* actExport = nullptr;
    QAction* actClear = nullptr;
};
