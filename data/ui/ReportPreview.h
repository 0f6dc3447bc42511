#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QLabel;
class QPainter;
class QPrinter;
class QSpinBox;
class QToolBar;
class TReportPainter;

// The print preview of the temperature report: a window of its own that shows one page at a
// time, painted when it is shown, so a report of a million records costs one page of memory.
// It prints (after the printer dialog) and changes the page set-up, after which it lays the
// report out again from what the factory gives at that moment.
class TReportPreview : public QDialog
{
    Q_OBJECT

public:
    // A report of the data as it is now, for the layout of every (re)build and for printing.
    using TReportFactory = std::function<std::unique_ptr<TReportPainter>()>;

    // Captions of the buttons, in the caller's language.
    struct TCaptions
    {
        QString FirstPage = QStringLiteral("First page");
        QString PriorPage = QStringLiteral("Previous page");
        QString NextPage = QStringLiteral("Next page");
        QString LastPage = QStringLiteral("Last page");
        QString PageSetup = QStringLiteral("Page setup");
        QString Print = QStringLiteral("Print");
        QString Close = QStringLiteral("Close");
    };

    TReportPreview(QPrinter* printer, TReportFactory factory, const TCaptions& captions, QWidget* parent = nullptr);
    ~TReportPreview() override;

    int PageCount() const;
    // 0-based.
    int CurrentPage() const { return FPage; }
    void SetCurrentPage(int page);

    // Lays the report out again on the printer as it is set up now.
    void Rebuild();
    // The data changed: lays out again once the current event is done (many changes, one layout).
    void DataChanged();
    // Prints every page on the printer as it is set up now; false when the printer failed (or,
    // with a print runner, when the print did not happen).
    bool PrintReport();

    // Runs a print: paint puts the pages on the printer it is given and says whether it could.
    // The owner's runner may ask where a printer that writes a file writes it, and tells the
    // user itself why a print did not happen; true when printed.
    using TPrintRunner = std::function<bool(QPrinter& printer, const std::function<bool(QPrinter&)>& paint)>;
    void SetPrintRunner(TPrintRunner runner) { FPrintRunner = std::move(runner); }

    // Offers the summary page on the toolbar: a check box with caption, checked as given. A
    // change calls chosen (which keeps the choice) and lays the report out again, which then
    // reads the choice through the factory.
    void SetSummaryChoice(const QString& caption, bool checked, std::function<void(bool)> chosen);
    // The check box; null until SetSummaryChoice.
    QCheckBox* SummaryBox() const { return FSummaryBox; }

    // What the toolbar runs; tests and callers may trigger them.
    QAction* PageSetupAction() const { return actPageSetup; }
    QAction* PrintAction() const { return actPrint; }

    // Paints page (0-based) scaled into target, paper with its margins, on painter.
    void PaintPage(QPainter& painter, const QRectF& target, int page) const;

signals:
    // The printer could not print; the owner tells the user.
    void PrintFailed();

private:
    void PageSetup();
    void Print();
    void ShowPage();

    QPrinter* FPrinter;
    TReportFactory FFactory;
    TPrintRunner FPrintRunner;
    std::unique_ptr<TReportPainter> FReport;
    int FPage = 0;
    bool FRebuildPending = false;

    QWidget* FPageView = nullptr;
    QSpinBox* FPageBox = nullptr;
    QLabel* FPagesLabel = nullptr;
    QToolBar* FBar = nullptr;
    QCheckBox* FSummaryBox = nullptr;
    std::function<void(bool)> FSummaryChosen;
    QAction* actFirst = nullptr;
    QAction* actPrior = nullptr;
    QAction* actNext = nullptr;
    QAction* actLast = nullptr;
    QAction* actPageSetup = nullptr;
    QAction* actPrint = nullptr;
    QAction* actClose = nullptr;
};
