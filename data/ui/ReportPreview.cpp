/*
 * Shows a report one page at a time. The constructor builds the toolbar and page area and calls
 * Rebuild, which asks the factory for a fresh report and lays it out on the printer. Navigation
 * goes through SetCurrentPage and ShowPage, which keep the spin box, page label and buttons in
 * step. The page area's paint event calls PaintPage for the current page only. Printing takes
 * another report from the factory, so the preview's own layout is left as it is.
 */
#include "data/ui/ReportPreview.h"

#include "data/paint/ReportPainter.h"

#include <QAction>
#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QSpinBox>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The area the pages are shown on: one page, as large as fits, on a grey desk.
class TPageView : public QWidget
{
public:
    explicit TPageView(TReportPreview* preview) : QWidget(preview), FPreview(preview)
    {
        setMinimumSize(200, 260);
        setAutoFillBackground(false);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0xA0, 0xA0, 0xA4));
        // A 16-pixel margin of desk shows around the sheet.
        FPreview->PaintPage(painter, QRectF(rect()).adjusted(16, 16, -16, -16), FPreview->CurrentPage());
    }

private:
    TReportPreview* FPreview;
};

} // namespace

TReportPreview::TReportPreview(QPrinter* printer, TReportFactory factory, const TCaptions& captions, QWidget* parent)
    : QDialog(parent),
      FPrinter(printer),
      FFactory(std::move(factory))
{
    setWindowFlag(Qt::WindowMinMaxButtonsHint, true);
    auto* bar = new QToolBar(this);
    FBar = bar;
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    actFirst = bar->addAction(style()->standardIcon(QStyle::SP_MediaSkipBackward), captions.FirstPage);
    actPrior = bar->addAction(style()->standardIcon(QStyle::SP_MediaSeekBackward), captions.PriorPage);
    FPageBox = new QSpinBox(bar);
    FPageBox->setMinimum(1);
    bar->addWidget(FPageBox);
    FPagesLabel = new QLabel(bar);
    bar->addWidget(FPagesLabel);
    actNext = bar->addAction(style()->standardIcon(QStyle::SP_MediaSeekForward), captions.NextPage);
    actLast = bar->addAction(style()->standardIcon(QStyle::SP_MediaSkipForward), captions.LastPage);
    // The navigation buttons show only their icons; the caption moves to the tooltip.
    for (QAction* a : {actFirst, actPrior, actNext, actLast}) {
        a->setToolTip(a->text());
        a->setIconText(QString());
    }
    bar->addSeparator();
    actPageSetup = bar->addAction(captions.PageSetup);
    actPrint = bar->addAction(captions.Print);
    bar->addSeparator();
    actClose = bar->addAction(captions.Close);

    FPageView = new TPageView(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(FPageView, 1);

    connect(actFirst, &QAction::triggered, this, [this] { SetCurrentPage(0); });
    connect(actPrior, &QAction::triggered, this, [this] { SetCurrentPage(FPage - 1); });
    connect(actNext, &QAction::triggered, this, [this] { SetCurrentPage(FPage + 1); });
    connect(actLast, &QAction::triggered, this, [this] { SetCurrentPage(PageCount() - 1); });
    connect(FPageBox, &QSpinBox::valueChanged, this, [this](int value) { SetCurrentPage(value - 1); });
    connect(actPageSetup, &QAction::triggered, this, &TReportPreview::PageSetup);
    connect(actPrint, &QAction::triggered, this, &TReportPreview::Print);
    connect(actClose, &QAction::triggered, this, &QDialog::close);
    resize(820, 900);
    // Laid out once here, so the first page and the page count are there when the window first
    // shows.
    Rebuild();
}

TReportPreview::~TReportPreview() = default;

void TReportPreview::SetSummaryChoice(const QString& caption, bool checked, std::function<void(bool)> chosen)
{
    FSummaryChosen = std::move(chosen);
    // The check box and its separators are made on the first call only; later calls change the
    // caption, state and callback.
    if (!FSummaryBox) {
        FBar->insertSeparator(actPageSetup);
        FSummaryBox = new QCheckBox(FBar);
        FSummaryBox->setObjectName(QStringLiteral("chkSummaryPage"));
        FBar->insertWidget(actPageSetup, FSummaryBox);
        FBar->insertSeparator(actPageSetup);
        connect(FSummaryBox, &QCheckBox::toggled, this, [this](bool on) {
            if (FSummaryChosen)
                FSummaryChosen(on);
            Rebuild();
        });
    }
    FSummaryBox->setText(caption);
    // Blocked, so setting the given state neither calls chosen nor lays the report out again.
    const QSignalBlocker block(FSummaryBox);
    FSummaryBox->setChecked(checked);
}

int TReportPreview::PageCount() const
{
    return FReport ? FReport->PageCount() : 0;
}

void TReportPreview::SetCurrentPage(int page)
{
    // Kept within the pages: with 3 pages, 5 becomes 2 and -1 becomes 0; with none, 0.
    page = std::clamp(page, 0, std::max(0, PageCount() - 1));
    // Redisplays unless both the page and the spin box already show it.
    if (page == FPage && FPageBox->value() == page + 1)
        return;
    FPage = page;
    ShowPage();
}

void TReportPreview::Rebuild()
{
    FReport = FFactory ? FFactory() : nullptr;
    if (FReport && FPrinter)
        FReport->Layout(*FPrinter);
    // The current page stays where it was unless the new layout has fewer pages.
    FPage = std::clamp(FPage, 0, std::max(0, PageCount() - 1));
    ShowPage();
}

void TReportPreview::DataChanged()
{
    // Many calls before the zero timer fires come to one Rebuild.
    if (FRebuildPending)
        return;
    FRebuildPending = true;
    QTimer::singleShot(0, this, [this] {
        FRebuildPending = false;
        Rebuild();
    });
}

void TReportPreview::ShowPage()
{
    // Blocked, so setting the value does not come back through SetCurrentPage; the maximum is at
    // least 1 to match the minimum.
    const QSignalBlocker block(FPageBox);
    FPageBox->setMaximum(std::max(1, PageCount()));
    FPageBox->setValue(FPage + 1);
    FPagesLabel->setText(QStringLiteral(" / %1 ").arg(PageCount()));
    actFirst->setEnabled(FPage > 0);
    actPrior->setEnabled(FPage > 0);
    actNext->setEnabled(FPage + 1 < PageCount());
    actLast->setEnabled(FPage + 1 < PageCount());
    FPageView->update();
}

void TReportPreview::PaintPage(QPainter& painter, const QRectF& target, int page) const
{
    if (!FReport || !FPrinter || page < 0 || page >= PageCount())
        return;
    const int resolution = FPrinter->resolution();
    const QRectF paper = FPrinter->pageLayout().fullRectPixels(resolution);
    const QRectF paint = FPrinter->pageLayout().paintRectPixels(resolution);
    if (paper.isEmpty())
        return;
    // Fits the whole paper into target, keeping its proportions: paper 800 by 1100 in a target of
    // 768 by 868 gives min(0.96, 0.789), that is 0.789, centred horizontally.
    const double scale = std::min(target.width() / paper.width(), target.height() / paper.height());
    const QRectF sheet(target.center().x() - paper.width() * scale / 2,
                       target.center().y() - paper.height() * scale / 2, paper.width() * scale, paper.height() * scale);
    painter.save();
    painter.fillRect(sheet.translated(3, 3), QColor(0x50, 0x50, 0x50));
    painter.fillRect(sheet, Qt::white);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.translate(sheet.topLeft());
    painter.scale(scale, scale);
    // The report paints from the printable area's corner, so moving by the margin puts it inside
    // the paper's margins.
    painter.translate(paint.topLeft() - paper.topLeft());
    FReport->PaintPage(painter, page);
    painter.restore();
}

bool TReportPreview::PrintReport()
{
    // A report of its own, made now, so printing does not use the preview's own report or current
    // page.
    std::unique_ptr<TReportPainter> report = FFactory ? FFactory() : nullptr;
    if (!report || !FPrinter)
        return false;
    // A long report takes a while: the wait cursor says so.
    const auto paint = [&report](QPrinter& printer) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        const bool printed = report->Print(printer);
        QGuiApplication::restoreOverrideCursor();
        return printed;
    };
    // With a runner, the runner tells the user about failures; PrintFailed is emitted only without
    // one.
    if (FPrintRunner)
        return FPrintRunner(*FPrinter, paint);
    if (paint(*FPrinter))
        return true;
    emit PrintFailed();
    return false;
}

void TReportPreview::PageSetup()
{
    if (!FPrinter)
        return;
    QPageSetupDialog dialog(FPrinter, this);
    // A new page size or margin changes the layout, so the report is laid out again.
    if (dialog.exec() == QDialog::Accepted)
        Rebuild();
}

void TReportPreview::Print()
{
    if (!FPrinter)
        return;
    QPrintDialog dialog(FPrinter, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The window stays open when the print did not happen.
    if (PrintReport())
        close();
}
