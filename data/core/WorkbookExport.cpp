/*
 * Writes a table to a one-sheet workbook through a temporary file that takes the target's place
 * only once it is complete. TMeasureTableExport maps export positions to table rows and formats
 * each field as UTF-8. TXlsxWorkbookWriter drives libxlsxwriter, with each library call that may
 * print numbers running under a temporary "C" numeric locale. ExportDataSetToXls picks the columns
 * from the parameter string and writes the header and data rows. It then saves, and
 * TTemporaryTarget renames or copies the result over the target. The writer must be used in order:
 * Create, SetText row by row, then Save or Discard, and only after a successful Save is Commit
 * called.
 */
#include "data/core/WorkbookExport.h"

#include "common/FileErrors.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iterator>
#include <xlsxwriter.h>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

// --- the measurement table -------------------------------------------------------------------

namespace {

// Fields() lists the names in this order, so a field index passed to FieldText equals one of these
// values; MeasureFieldCount sizes the name table.
enum TMeasureField { fRecNo, fMeaValue, fUnit, fEms, fTime, fDate, fDataGroupIndex, MeasureFieldCount };

const char* const MeasureFieldNames[MeasureFieldCount] = {"RecNo", "MeaValue", "Unit",          "Ems",
                                                          "Time",  "Date",     "DataGroupIndex"};

void AppendInt(qint64 value, std::string& out)
{
    // 24 bytes hold any signed 64-bit decimal: "-9223372036854775808" is 20 characters plus the
    // NUL.
    char buf[24];
    const int n = std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(value));
    out.append(buf, size_t(n));
}

// A stored text cell: its ASCII bytes up to the first NUL, or the text it refers to.
template <int W>
void AppendCell(const TMeasureTable& table, const TMeasureTable::TCell<W>& cell, std::string& out)
{
    // A non-negative index means the text is kept in the table's pool; otherwise the cell holds
    // the bytes itself.
    const qint64 pooled = TMeasureTable::PoolIndex(cell);
    if (pooled >= 0) {
        out += table.PooledText(pooled).toStdString();
        return;
    }
    // The cell need not end in a NUL: the scan stops after W bytes, so a full cell is copied
    // whole.
    size_t n = 0;
    while (n < size_t(W) && cell.b[n] != 0)
        ++n;
    out.append(cell.b, n);
}

} // namespace

// An empty separator falls back to "."; a negative group takes the table's own group filter, which
// may itself be negative and then admits every record.
TMeasureTableExport::TMeasureTableExport(const TMeasureTable& table, const QString& decimalSeparator, int group)
    : FTable(table),
      FDecimal(decimalSeparator.isEmpty() ? std::string(".") : decimalSeparator.toStdString()),
      FGroup(group < 0 ? table.GroupFilter() : group)
{
    const int g = FGroup;
    if (g < 0) {
        FCount = table.RecordCount();
        return;
    }
    int first = 0;
    int count = 0;
    // When the group's rows are contiguous, only their range is kept; otherwise each row of the
    // group is listed in FRows, which CurrentPosition searches by binary search and so needs in
    // ascending table order.
    if (table.GroupRange(g, first, count)) {
        FFirst = first;
        FCount = count;
        return;
    }
    table.ForEachRowOfGroup(g, [this](int row) { FRows.push_back(row); });
    FCount = qint64(FRows.size());
}

QList<TExportTable::TField> TMeasureTableExport::Fields() const
{
    QList<TField> fields;
    for (const char* name : MeasureFieldNames)
        fields.append({QLatin1String(name), QLatin1String(name), true});
    return fields;
}

// Maps the table's cursor to an export position. Example: with rows 10..14 seen and the cursor on
// row 12, the result is 2; a cursor outside the group gives -1.
qint64 TMeasureTableExport::CurrentPosition() const
{
    const int row = FTable.CurrentRow();
    if (row < 0 || (FGroup >= 0 && FTable.DataGroupIndex(row) != FGroup))
        return -1;
    if (FRows.empty())
        return row >= FFirst && row < FFirst + FCount ? row - FFirst : -1;
    const auto it = std::lower_bound(FRows.begin(), FRows.end(), row);
    return it != FRows.end() && *it == row ? qint64(it - FRows.begin()) : -1;
}

void TMeasureTableExport::FieldText(qint64 position, int field, std::string& out) const
{
    // position must lie in 0 .. RecordCount() - 1; Row does not check it.
    out.clear();
    const int row = Row(position);
    switch (field) {
    case fRecNo:
        AppendInt(FTable.RecNo(row), out);
        break;
    case fMeaValue: {
        char buf[40];
        const int n = TMeasureTable::WriteStandard(FTable.MeaValue(row), buf);
        // Each '.' of the standard form becomes the separator, which may be several bytes: "20.5"
        // with "," gives "20,5".
        for (int i = 0; i < n; ++i) {
            if (buf[i] == '.')
                out += FDecimal;
            else
                out += buf[i];
        }
        break;
    }
    case fUnit:
        // Codes 0 and 1 give the UTF-8 symbols, code 2 leaves the text empty, and any other code
        // reads the stored unit text.
        switch (FTable.UnitCode(row)) {
        case 0:
            out = "\xE2\x84\x83"; // ℃
            break;
        case 1:
            out = "\xE2\x84\x89"; // ℉
            break;
        case 2:
            break;
        default:
            out = FTable.Unit(row).toStdString();
        }
        break;
    case fEms:
        AppendCell(FTable, FTable.EmsCell(row), out);
        break;
    case fTime:
        AppendCell(FTable, FTable.TimeCell(row), out);
        break;
    case fDate:
        AppendCell(FTable, FTable.DateCell(row), out);
        break;
    case fDataGroupIndex:
        AppendInt(FTable.DataGroupIndex(row), out);
        break;
    default:
        break;
    }
}

// --- the .xlsx writer -------------------------------------------------------------------------

namespace {

// libxlsxwriter prints the numbers of its own XML (page margins, column widths) with printf,
// which follows the C library's numeric locale; Qt sets that locale from the user's settings at
// start, so under a decimal comma the sheet would hold <pageMargins left="0,7" ...>, a file some
// readers refuse. While the library runs, the calling thread takes the "C" numeric locale and
// keeps its other categories; the rest of the program goes on with the user's. (On Windows Qt
// leaves the C library in its "C" locale.)
class TCNumericLocale
{
public:
    TCNumericLocale()
    {
#ifdef Q_OS_UNIX
        if (const locale_t c = CNumeric())
            FPrevious = ::uselocale(c);
#endif
    }
    ~TCNumericLocale()
    {
#ifdef Q_OS_UNIX
        // uselocale returned the thread's earlier locale, possibly LC_GLOBAL_LOCALE, and that is
        // what is put back here.
        if (FPrevious)
            ::uselocale(FPrevious);
#endif
    }
    TCNumericLocale(const TCNumericLocale&) = delete;
    TCNumericLocale& operator=(const TCNumericLocale&) = delete;

private:
#ifdef Q_OS_UNIX
    // The process's locale with "C" numbers, made once; (locale_t)0 if it could not be made.
    static locale_t CNumeric()
    {
        // The static is initialised once even with several threads. A successful newlocale takes
        // over base, so base is freed only when newlocale fails; the made locale lives as long as
        // the process.
        static const locale_t c = [] {
            const locale_t base = ::duplocale(LC_GLOBAL_LOCALE);
            if (!base)
                return locale_t(nullptr);
            const locale_t made = ::newlocale(LC_NUMERIC_MASK, "C", base);
            if (!made)
                ::freelocale(base);
            return made;
        }();
        return c;
    }

    locale_t FPrevious = nullptr;
#endif
};

// Holds one workbook at a time; the header and value formats belong to it and are released with
// it.
class TXlsxWorkbookWriter : public TWorkbookWriter
{
public:
    ~TXlsxWorkbookWriter() override { Discard(); }

    bool Create(const QString& fileName) override
    {
        // Any earlier workbook is released first. If a later step fails, FBook stays set and the
        // next Discard, Create or the destructor frees it.
        Discard();
        const TCNumericLocale numbers;
        FError.clear();
        FFileName = fileName;
        const QByteArray name = QFile::encodeName(fileName);
        lxw_workbook_options options{};
        // In constant-memory mode the library writes each row out once a later row starts, which
        // is why rows must come in order.
        options.constant_memory = LXW_TRUE;
        FBook = workbook_new_opt(name.constData(), &options);
        if (!FBook)
            return Fail(QStringLiteral("the workbook could not be created"));
        FSheet = workbook_add_worksheet(FBook, "Sheet1");
        if (!FSheet)
            return Fail(QStringLiteral("the worksheet could not be created"));
        FHeader = workbook_add_format(FBook);
        FValue = workbook_add_format(FBook);
        if (!FHeader || !FValue)
            return Fail(QStringLiteral("out of memory"));
        format_set_bold(FHeader);
        format_set_border(FHeader, LXW_BORDER_THIN);
        format_set_pattern(FHeader, LXW_PATTERN_SOLID);
        format_set_bg_color(FHeader, 0xC0C0C0);
        format_set_border(FValue, LXW_BORDER_THIN);
        return true;
    }

    bool SetText(quint32 row, quint16 column, const std::string& utf8, TCellStyle style) override
    {
        lxw_format* format = style == TCellStyle::Header ? FHeader : FValue;
        const TCNumericLocale numbers;
        // The library refuses a row above one already written out, so callers go row by row and
        // may repeat a cell only within the current row.
        const lxw_error e = worksheet_write_string(FSheet, row, column, utf8.c_str(), format);
        if (e != LXW_NO_ERROR)
            return Fail(QString::fromUtf8(lxw_strerror(e)));
        // Only the last text is remembered; Text ignores its row and column.
        FLast = utf8;
        return true;
    }

    // The library keeps every character, so a cell holds what was set last.
    std::string Text(quint32, quint16) const override { return FLast; }

    bool Save() override
    {
        if (!FBook)
            return Fail(QStringLiteral("no workbook"));
        const TCNumericLocale numbers;
        // errno is cleared first so that a value found after workbook_close comes from the close
        // itself.
        errno = 0;
        const lxw_error e = workbook_close(FBook);
        const int savedErrno = errno;
        // workbook_close releases the workbook whether or not it succeeds, so the pointers are
        // dropped in both cases and a later Discard frees nothing twice.
        FBook = nullptr;
        FSheet = nullptr;
        if (e == LXW_NO_ERROR)
            return true;
        QString why = QString::fromUtf8(lxw_strerror(e));
        if (savedErrno != 0)
            why += QStringLiteral(" (") + FileErrors::FromErrno(savedErrno) + QLatin1Char(')');
        return Fail(why);
    }

    void Discard() override
    {
        // Calling this again is harmless: the pointers are null after the first call, so the
        // destructor after Save or Discard does nothing.
        const TCNumericLocale numbers;
        if (FBook)
            lxw_workbook_free(FBook);
        FBook = nullptr;
        FSheet = nullptr;
    }

    QString ErrorText() const override { return FError; }

private:
    bool Fail(const QString& why)
    {
        FError = why;
        return false;
    }

    QString FFileName;
    QString FError;
    lxw_workbook* FBook = nullptr;
    lxw_worksheet* FSheet = nullptr;
    lxw_format* FHeader = nullptr;
    lxw_format* FValue = nullptr;
    std::string FLast;
};

} // namespace

std::unique_ptr<TWorkbookWriter> NewXlsxWorkbookWriter()
{
    return std::make_unique<TXlsxWorkbookWriter>();
}

// --- the export ---------------------------------------------------------------------------------

namespace ExportXlsUtils {

namespace {

QString LowerAscii(const QString& s)
{
    // Only A–Z are changed, so key matching does not depend on the locale, and other letters are
    // kept.
    QString r = s;
    for (QChar& c : r)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + 32);
    return r;
}

// Parameter strings "Key=Value;Flag;...": keys compared without regard to case.
bool FindParam(const QString& params, const QString& key, QString* value)
{
    // The first matching item wins. An item without '=' matches as a flag with an empty value, and
    // "==" in a value stands for "=": "Title=a==b" gives "a=b". Values cannot hold ';'.
    const QString wanted = LowerAscii(key);
    const QStringList items = params.split(QLatin1Char(';'));
    for (const QString& item : items) {
        const qsizetype eq = item.indexOf(QLatin1Char('='));
        if (LowerAscii(eq < 0 ? item : item.left(eq)) != wanted)
            continue;
        if (value) {
            *value = eq < 0 ? QString() : item.mid(eq + 1);
            value->replace(QStringLiteral("=="), QStringLiteral("="));
        }
        return true;
    }
    return false;
}

const std::string CelsiusSymbol = "\xE2\x84\x83"; // ℃
const std::string CelsiusDegree = "\xC2\xB0"
                                  "C";               // °C
const std::string FahrenheitSymbol = "\xE2\x84\x89"; // ℉
const std::string FahrenheitDegree = "\xC2\xB0"
                                     "F"; // °F

// The unit symbols a writer may not keep, with their other form and their plain letter.
struct TUnitForms
{
    const std::string* Text;
    const std::string* Other;
    const char* Plain;
};
// Each symbol points to its other form and then to the plain letter, the last resort of the
// export.
const TUnitForms UnitForms[] = {
    {&CelsiusSymbol, &CelsiusDegree, "C"},
    {&CelsiusDegree, &CelsiusSymbol, "C"},
    {&FahrenheitSymbol, &FahrenheitDegree, "F"},
    {&FahrenheitDegree, &FahrenheitSymbol, "F"},
};

const TUnitForms* UnitFormsOf(const std::string& text)
{
    // A quick test before comparing: every form in the table is three bytes long.
    if (text.size() < 2 || text.size() > 3)
        return nullptr;
    for (const TUnitForms& f : UnitForms)
        if (text == *f.Text)
            return &f;
    return nullptr;
}

// The permissions the user's new files get (read and write for all, less the umask).
void GiveNewFilePermissions(const QString& fileName)
{
#ifdef Q_OS_UNIX
    // umask can be read only by setting it, so it is set to 0 and restored at once. With umask 022
    // the file gets 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(QFile::encodeName(fileName).constData(), 0666 & ~mask);
#else
    Q_UNUSED(fileName);
#endif
}

// Where a workbook is put together before it takes the place of the target.
class TTemporaryTarget
{
public:
    explicit TTemporaryTarget(const QString& fileName)
    {
        // On any failure FTemp stays empty, so Ok() is false and Error() tells why.
        QFileInfo info(fileName);
        FTarget = fileName;
        FDeviceName = fileName;
        if (info.isSymLink()) {
            // Replace the file the links lead to and keep the links; a dangling link makes
            // the file it names.
            const QString resolved = info.canonicalFilePath();
            // A dangling link has no canonical path, so the path it names is taken and that file
            // is created.
            FTarget = resolved.isEmpty() ? info.symLinkTarget() : resolved;
            info = QFileInfo(FTarget);
        }
        if (info.isDir()) {
            FError = FileErrors::FromErrno(EISDIR);
            return;
        }
        // A non-empty text means the name cannot be encoded, and the export stops here.
        FError = FileErrors::UndecodableName(FTarget);
        if (!FError.isEmpty())
            return;
        // A device or a pipe cannot be replaced: the workbook is made in the temporary folder
        // and copied into it.
        FDevice = info.exists() && !info.isFile();
        // The hidden ".name.XXXXXX" file sits in the target's folder so the rename stays within
        // one filesystem.
        QTemporaryFile temp(FDevice ? QDir::tempPath() + QStringLiteral("/irthermo-export.XXXXXX")
                                    : info.absolutePath() + QStringLiteral("/.") + info.fileName()
                                          + QStringLiteral(".XXXXXX"));
        // The file must outlive the QTemporaryFile object; this class's destructor removes it
        // unless Commit renamed it.
        temp.setAutoRemove(false);
        errno = 0;
        if (!temp.open()) {
            FError = FileErrors::Describe(temp, errno);
            if (FError.isEmpty())
                FError = temp.errorString();
            return;
        }
        FTemp = temp.fileName();
        // Keep the permissions an old file had; a new file gets those of any new file (the
        // temporary file is made for the owner alone).
        if (!FDevice) {
            if (info.exists())
                QFile::setPermissions(FTemp, info.permissions());
            else
                GiveNewFilePermissions(FTemp);
        }
    }

    ~TTemporaryTarget()
    {
        // After a rename FTemp is empty and nothing is removed; after a copy to a device the
        // temporary file is still there and is removed here.
        if (!FTemp.isEmpty())
            QFile::remove(FTemp);
    }

    bool Ok() const { return !FTemp.isEmpty(); }
    QString Temp() const { return FTemp; }
    QString Error() const { return FError; }

    // Syncs the workbook to disk and renames it over the target.
    bool Commit()
    {
        if (FDevice)
            return CopyToDevice();
        const QByteArray temp = QFile::encodeName(FTemp);
        const QByteArray target = QFile::encodeName(FTarget);
#ifdef Q_OS_UNIX
        // The data is synced before the rename so that a crash cannot leave the target's name on a
        // file whose contents never reached the disk.
        const int fd = ::open(temp.constData(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
#endif
        if (std::rename(temp.constData(), target.constData()) != 0) {
            FError = FileErrors::FromErrno(errno);
            return false;
        }
        // Once renamed, the file is the target, so the destructor must not remove it.
        FTemp.clear();
#ifdef Q_OS_UNIX
        // Syncing the folder makes the rename itself survive a crash.
        const int dir = ::open(QFile::encodeName(QFileInfo(FTarget).absolutePath()).constData(),
                               O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
#endif
        return true;
    }

private:
    bool CopyToDevice()
    {
        QFile from(FTemp);
        // The name as given is opened, so a link to a device is written through the link.
        QFile to(FDeviceName);
        if (!from.open(QIODevice::ReadOnly)) {
            FError = FileErrors::Describe(from, errno);
            return false;
        }
        errno = 0;
        if (!to.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
            FError = FileErrors::Describe(to, errno);
            return false;
        }
        QByteArray chunk;
        // The data is copied in 1 MiB chunks; a short write counts as a failure.
        while (!(chunk = from.read(1 << 20)).isEmpty()) {
            errno = 0;
            if (to.write(chunk) != chunk.size()) {
                FError = FileErrors::Describe(to, errno);
                return false;
            }
        }
        return true;
    }

    QString FTarget;
    QString FDeviceName; // the name as given, for a device
    QString FTemp;
    QString FError;
    bool FDevice = false;
};

QString CannotWrite(const QString& fileName, const QString& why)
{
    return QStringLiteral("Cannot write \"%1\": %2").arg(QDir::toNativeSeparators(fileName), why);
}

} // namespace

// A non-empty "Fields" value lists "Name[:Title]" items separated by commas. Names match fields
// without regard to case, and unknown or empty names are skipped. A repeated field keeps its first
// place but takes the latest title: "Unit:U,RecNo,unit" gives (Unit, its label), (RecNo, its
// label). If no listed name is known, the list is empty and there is no fallback.
QList<QPair<int, QString>> ColumnList(const QList<TExportTable::TField>& Fields, const QString& Params)
{
    QList<QPair<int, QString>> columns;
    QString fieldsValue;
    if (FindParam(Params, QStringLiteral("Fields"), &fieldsValue) && !fieldsValue.isEmpty()) {
        for (const QString& item : fieldsValue.split(QLatin1Char(','))) {
            const QStringList parts = item.split(QLatin1Char(':'));
            const QString name = parts.value(0);
            const QString title = parts.value(1);
            if (name.isEmpty())
                continue;
            int field = -1;
            for (int f = 0; f < Fields.size(); ++f) {
                if (Fields[f].Name.compare(name, Qt::CaseInsensitive) == 0) {
                    field = f;
                    break;
                }
            }
            if (field < 0)
                continue;
            const QString shown = title.isEmpty() ? Fields[field].DisplayLabel : title;
            bool again = false;
            for (auto& c : columns) {
                if (c.first == field) {
                    c.second = shown;
                    again = true;
                }
            }
            if (!again)
                columns.append({field, shown});
        }
        return columns;
    }
    // With no "Fields" value, or an empty one, every visible field is used, or every field when
    // the "ExportAllField" flag is present.
    const bool all = FindParam(Params, QStringLiteral("ExportAllField"), nullptr);
    for (int f = 0; f < Fields.size(); ++f)
        if (all || Fields[f].Visible)
            columns.append({f, Fields[f].DisplayLabel});
    return columns;
}

TExportResult ExportDataSetToXls(const TExportTable& DataSet, const QString& FileName, const QString& Params,
                                 const TExportOptions& Options)
{
    TExportResult result;
    if (FileName.isEmpty()) {
        result.Error = TExportError::NoFileName;
        result.ErrorText = QStringLiteral("No file name given");
        return result;
    }
    const QList<QPair<int, QString>> columns = ColumnList(DataSet.Fields(), Params);
    // 16384 is the number of columns a worksheet holds, and it keeps each index within quint16.
    if (columns.isEmpty() || columns.size() > 16384) {
        result.Error = TExportError::NoColumns;
        result.ErrorText = QStringLiteral("No column to export");
        return result;
    }

    const qint64 count = DataSet.RecordCount();
    qint64 first = 0;
    // Without "ExportAllData" the export starts at the current record. With count 100 and current
    // 40, rows is 60. With no current record, first equals count and only the header is written.
    if (!FindParam(Params, QStringLiteral("ExportAllData"), nullptr))
        first = DataSet.CurrentPosition() < 0 ? count : DataSet.CurrentPosition();
    const qint64 rows = count - first;
    result.Rows = rows;
    // 1048575 data rows plus the header fill the 1048576 rows of a worksheet. The check comes
    // before any file is touched, so nothing is written.
    if (rows > MaxDataRows) {
        result.Error = TExportError::TooManyRows;
        result.ErrorText = QStringLiteral("The table holds %1 records, more than the %2 a worksheet holds: "
                                          "nothing was exported")
                               .arg(rows)
                               .arg(MaxDataRows);
        return result;
    }

    // Rows is reset so that a failed result reports no rows written.
    auto fail = [&](TExportError error, const QString& why) {
        result.Error = error;
        result.ErrorText = error == TExportError::Cancelled ? QStringLiteral("Export cancelled")
                                                            : CannotWrite(FileName, why);
        result.Rows = 0;
        return result;
    };

    // The temporary file is made before the writer, which writes to it.
    TTemporaryTarget target(FileName);
    if (!target.Ok())
        return fail(TExportError::WriteError, target.Error());
    // own holds the default writer only when the caller supplied none, and frees it on every
    // return.
    std::unique_ptr<TWorkbookWriter> own;
    TWorkbookWriter* writer = Options.Writer;
    if (!writer) {
        own = NewXlsxWorkbookWriter();
        writer = own.get();
    }
    if (!writer->Create(target.Temp())) {
        writer->Discard();
        return fail(TExportError::WriteError, writer->ErrorText());
    }

    using TStyle = TWorkbookWriter::TCellStyle;
    std::string text;
    for (qsizetype c = 0; c < columns.size(); ++c) {
        if (!writer->SetText(0, quint16(c), columns[c].second.toStdString(), TStyle::Header)) {
            writer->Discard();
            return fail(TExportError::WriteError, writer->ErrorText());
        }
    }

    // What each unit symbol becomes in this writer, found out on its first cell.
    std::string kept[std::size(UnitForms)];
    // Each unit form is probed once, on its first cell; later cells reuse the text that worked.
    bool known[std::size(UnitForms)] = {};

    QElapsedTimer clock;
    clock.start();
    for (qint64 i = 0; i < rows; ++i) {
        // Data rows start at 1, below the header.
        const quint32 row = quint32(i + 1);
        for (qsizetype c = 0; c < columns.size(); ++c) {
            DataSet.FieldText(first + i, columns[c].first, text);
            const quint16 col = quint16(c);
            bool ok = true;
            const TUnitForms* unit = UnitFormsOf(text);
            if (!unit) {
                ok = writer->SetText(row, col, text, TStyle::Value);
            } else {
                const size_t u = size_t(unit - UnitForms);
                if (known[u]) {
                    ok = writer->SetText(row, col, kept[u], TStyle::Value);
                } else {
                    // Write it; if the cell does not keep it, the other form, then the letter.
                    ok = writer->SetText(row, col, text, TStyle::Value);
                    // Text returns what the cell kept, so a change means the writer could not keep
                    // the symbol. Example: if "℃" comes back altered, "°C" is written; if that too
                    // comes back altered, "C" is written.
                    if (ok && writer->Text(row, col) != text) {
                        ok = writer->SetText(row, col, *unit->Other, TStyle::Value);
                        text = *unit->Other;
                        if (ok && writer->Text(row, col) != text) {
                            text = unit->Plain;
                            ok = writer->SetText(row, col, text, TStyle::Value);
                        }
                    }
                    // The form that worked, or the plain letter, is remembered even when the last
                    // SetText failed, since a failure ends the export anyway.
                    kept[u] = text;
                    known[u] = true;
                }
            }
            if (!ok) {
                writer->Discard();
                return fail(TExportError::WriteError, writer->ErrorText());
            }
        }
        // The clock is read only every 1024 rows, and the callback is called only after at least
        // ProgressIntervalMs have passed since the last report.
        if (Options.Progress && (i & 1023) == 0 && clock.elapsed() >= ProgressIntervalMs) {
            clock.restart();
            if (!Options.Progress(i, rows)) {
                writer->Discard();
                return fail(TExportError::Cancelled, {});
            }
        }
    }
    // Save releases the workbook even when it fails, so no Discard is needed. The temporary file
    // is then removed by TTemporaryTarget's destructor.
    if (!writer->Save())
        return fail(TExportError::WriteError, writer->ErrorText());
    // Cancelling at the final report still leaves an old target untouched, because the commit has
    // not happened yet.
    if (Options.Progress && !Options.Progress(rows, rows))
        return fail(TExportError::Cancelled, {});
    // The target is replaced only now, after the workbook is written in full and not cancelled.
    if (!target.Commit())
        return fail(TExportError::WriteError, target.Error());
    return result;
}

} // namespace ExportXlsUtils
