#pragma once

#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

// Reading printed PDFs back: the text of one page (or all) with runs of white space folded
// to one blank, and the page sizes, through poppler's pdftotext and pdfinfo.
namespace PdfText {

inline QString Run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted())
        return QStringLiteral("<%1 could not be started: install poppler-utils (scripts/install-deps.sh)>")
            .arg(program);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QStringLiteral("<%1 failed>").arg(program);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// page counts from 1; 0 means every page.
inline QString Text(const QString& pdf, int page = 0)
{
    QStringList args;
    if (page > 0)
        args << "-f" << QString::number(page) << "-l" << QString::number(page);
    args << "-layout" << pdf << "-";
    return Run("pdftotext", args).simplified();
}

// The document title (the print job's name).
inline QString Title(const QString& pdf)
{
    const auto m = QRegularExpression("Title:\\s+([^\\n]*)").match(Run("pdfinfo", {pdf}));
    return m.hasMatch() ? m.captured(1).trimmed() : QString();
}

inline int Pages(const QString& pdf)
{
    const auto m = QRegularExpression("Pages:\\s+(\\d+)").match(Run("pdfinfo", {pdf}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// "842 x 595" of the first page, in points, rounded.
inline QString PageSize(const QString& pdf)
{
    const auto m = QRegularExpression("Page size:\\s+([\\d.]+) x ([\\d.]+)").match(Run("pdfinfo", {pdf}));
    if (!m.hasMatch())
        return "?";
    return QString::number(qRound(m.captured(1).toDouble())) + " x "
           + QString::number(qRound(m.captured(2).toDouble()));
}

} // namespace PdfText
