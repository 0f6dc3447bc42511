#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

// A workbook read back with openpyxl (Debian's /usr/bin/python3), as a spreadsheet program
// would see it: sheet names and, for every cell of the first sheet's used range, its value,
// type, bold type, fill and borders.
struct TWorkbookCell
{
    QString Value; // the text; empty for an empty cell
    QString Type;  // openpyxl's data type: "s" text, "n" number, ...
    bool Bold = false;
    QString Fill;   // "solid:FFC0C0C0", or empty when the cell has no fill
    QString Border; // styles of the left, right, top and bottom border: "thin thin thin thin"
};

struct TWorkbook
{
    QString Error; // empty when the file was read
    QStringList Sheets;
    QList<QList<TWorkbookCell>> Rows; // of the first sheet
    QString PageMargins;              // of the first sheet, in inches: "left right top bottom header footer"

    int RowCount() const { return int(Rows.size()); }
    int ColumnCount() const { return Rows.isEmpty() ? 0 : int(Rows.first().size()); }
    const TWorkbookCell& Cell(int row, int column) const { return Rows[row][column]; } // from 0
    QStringList RowValues(int row) const
    {
        QStringList values;
        for (const TWorkbookCell& c : Rows.value(row))
            values << c.Value;
        return values;
    }
};

inline TWorkbook ReadWorkbook(const QString& path)
{
    static const char* const script = R"PY(
import json, sys, openpyxl
# A file-like object: the content decides, whatever the name ends with.
wb = openpyxl.load_workbook(open(sys.argv[1], "rb"))
ws = wb.worksheets[0]
rows = []
for row in ws.iter_rows(min_row=1, max_row=ws.max_row, max_col=ws.max_column):
    cells = []
    for c in row:
        fill = ""
        if c.fill is not None and c.fill.fill_type:
            fill = "%s:%s" % (c.fill.fill_type, c.fill.fgColor.rgb)
        b = c.border
        border = " ".join(str(s.style) for s in (b.left, b.right, b.top, b.bottom))
        cells.append({"v": "" if c.value is None else str(c.value), "t": c.data_type,
                      "b": bool(c.font.b), "f": fill, "r": border})
    rows.append(cells)
m = ws.page_margins
margins = " ".join(repr(v) for v in (m.left, m.right, m.top, m.bottom, m.header, m.footer))
print(json.dumps({"sheets": wb.sheetnames, "rows": rows, "margins": margins}))
)PY";
    TWorkbook book;
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QLatin1String(script), path});
    if (!p.waitForStarted()) {
        book.Error = QStringLiteral("/usr/bin/python3 could not be started (%1): install python3-openpyxl "
                                    "(scripts/install-deps.sh)")
                         .arg(p.errorString());
        return book;
    }
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        book.Error = QStringLiteral("openpyxl could not read the workbook: ")
                     + QString::fromUtf8(p.readAllStandardError());
        return book;
    }
    const QJsonObject root = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    for (const QJsonValue s : root.value(QLatin1String("sheets")).toArray())
        book.Sheets << s.toString();
    book.PageMargins = root.value(QLatin1String("margins")).toString();
    for (const QJsonValue r : root.value(QLatin1String("rows")).toArray()) {
        QList<TWorkbookCell> row;
        for (const QJsonValue c : r.toArray()) {
            const QJsonObject o = c.toObject();
            row.append({o.value(QLatin1String("v")).toString(), o.value(QLatin1String("t")).toString(),
                        o.value(QLatin1String("b")).toBool(), o.value(QLatin1String("f")).toString(),
                        o.value(QLatin1String("r")).toString()});
        }
        book.Rows.append(row);
    }
    return book;
}
