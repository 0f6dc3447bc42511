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
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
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
class TRangeStatsDialog;
class TDataViewInteraction;
class TChartNotes;
class TNotesList;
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
    // Writes the records of one group (-1: all) as a workbook to FileName, or as CSV when its name
    // ends in ".csv" (the separator and decimal mark of the user's locale, a File column); true
    // when written.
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

    // --- statistics of a range, the grid's menu ------------------------------------------------
    // The part of the readings the statistics window shows: the x range the chart shows, or the
    // rows selected in the grid (all rows while none is).
    enum class TRangeSource { VisibleRange, Selection };
    // Opens the statistics window (made on first use) on source; it follows zooms, scrolls,
    // the selection and new readings, working the figures out at most once per pass of the
    // event loop.
    void ShowRangeStats(TRangeSource source);
    // The statistics window, null until first shown.
    TRangeStatsDialog* RangeStatsWindow() const { return FRangeStats; }
    TRangeSource RangeStatsSource() const { return FRangeSource; }
    // Works the figures of the window out now (the window does so itself at the next pass).
    void UpdateRangeStats();
    // The rows selected in the grid as ascending, disjoint ranges first..last.
    QList<QPair<int, int>> SelectedRowRanges() const;
    // The selected rows (every row when none is) as tab-separated text: a line of the grid's
    // column titles, then one line per row as the grid shows it.
    QString RowsText() const;
    // Puts RowsText() on the clipboard.
    void CopyRows();
    // The grid's context menu, filled as it shows (for tests: the actions it holds).
    QMenu* GridMenu() const { return FGridMenu; }
    // Widens the grid's columns to what a sample of the rows holds, so that Time and Date show
    // whole; with widenPane the grid's pane too, when the view is wide enough.
    void FitColumnsToContents(bool widenPane = true);
    // The labelled figures beside the MIN and MAX boxes: "Min a unit  Max b unit  Avg c unit".
    QLabel* StatisticsLabel() const { return lblStatistics; }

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

    // --- notes and alarm episodes (frmDataViewNotes.cpp) ------------------------------------
    // The notes and alarms of the readings, drawn on the chart; saved beside every .lab file
    // written (TCurveNotes::SidecarName) and read with every file and journal opened.
    TChartNotes* Notes() const { return FNotes; }
    // Their list under the grid: made on first call, shown while it holds any, or always once
    // an embedding form asked for it with always = true.
    TNotesList* NotesList(bool always = false);
    // What went wrong with the notes beside the last file opened or saved (also in the chart's
    // foot line); empty when they were fine.
    QString NotesMessage() const { return FNotesMessage; }
    // Asks for the text of a note on the reading of row (through the view's dialogs) and adds
    // it; returns its index among the notes, or -1 when the user cancelled.
    int AskNote(int row);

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
    // The Min / Max / Avg line of the summary bar.
    QString StatisticsText() const;
    // The statistics window wants new figures (at the next pass of the event loop).
    void ScheduleRangeStats();
    // The chart's context menu gets the statistics entry.
    void FillChartMenu(QMenu* menu);
    // The grid's menu, the chart's statistics entry and what the statistics window follows.
    void ConnectStatistics();
    // A value with the display unit's symbol, in the user's notation.
    QString ValueText(double value) const;
    void RefreshChart();
    QString ChooseFile(bool save);
    QString ChooseFile(bool save, const QString& filter, const QString& suffix);
    // Bulk work: progress bar, repaint at a bounded rate.
    void BeginBulk(bool& flag);
    void EndBulk(bool& flag);
    bool BulkProgress(qint64 done, qint64 total);
    void ReportError(const QString& text);
    // The report's heading and foot in the language in force; the foot's date stays the day
    // the view was opened.
    void PrepareReport();
    // The grid's column titles as they are now, for the report.
    QStringList ReportColumnTitles() const;
    // The bulk hooks of a write that flag marks.
    TDataViewExporter::TBulk Bulk(bool& flag);

    // Makes the notes and offers "Mark..." in the chart's context menu.
    void ConnectNotes();
    // The notes of the records written to FileName (see Notes()), beside it.
    void SaveNotes(const QString& FileName, int DataGroupIndex);
    // The notes beside FileName (or among a journal's lines) for the count readings from row
    // first on.
    void OpenNotes(const QString& FileName, int first, int count, bool journal);
    void ShowNotesMessage(const QString& text);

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
    QDate FReportDate;
    std::unique_ptr<TDataViewPrinter> FPrinter;
    std::unique_ptr<TDataViewExporter> FExporter;

    TDataChart* FChart = nullptr;
    TDataGridModel* FGridModel = nullptr;
    TDataViewInteraction* FInteraction = nullptr;
    TRedrawGate* FRedraw = nullptr;
    bool FFollowPending = false;
    TRangeStatsDialog* FRangeStats = nullptr;
    TRangeSource FRangeSource = TRangeSource::VisibleRange;
    bool FRangeStatsPending = false;
    QMenu* FGridMenu = nullptr;
    QObject* FColumnFitter = nullptr;
    TChartNotes* FNotes = nullptr;
    TNotesList* FNotesList = nullptr;
    bool FNotesListAlways = false;
    QString FNotesMessage;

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
    QLabel* lblStatistics = nullptr;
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
    QAction* actCopyRows = nullptr;
    QAction* actStatsSelection = nullptr;
    QAction* actStatsVisible = nullptr;
};
