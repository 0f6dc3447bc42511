#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class TMeasureTable;

// The readings of a measurement table as CSV text, one row per record with the columns
// Date, Time, MeaValue, Ems, Unit, File (the file the record came from, or the name of its
// group when it came from no file) after a header row of those names. Fields are quoted where
// they need it (RFC 4180: a separator, a quote, a line break or blanks at either end), lines
// end in CR LF. The file is written through the safe writer: an older file is replaced only
// once the new one is complete, a full disk or a device that refuses leaves no partial file.
class TCsvWriter
{
public:
    // The dialect: field separator, decimal mark of values and emissivity, byte-order mark.
    struct TFormat
    {
        QChar Separator = QLatin1Char(',');
        QChar Decimal = QLatin1Char('.');
        bool ByteOrderMark = false;

        // "," and "." without a byte-order mark: the form the command line's convert writes.
        static TFormat Standard() { return {}; }
        // The form a spreadsheet of the user's locale opens by double click: the decimal mark
        // given (the user's), ";" as separator where that mark is a comma, "," otherwise, and
        // UTF-8 with a byte-order mark.
        static TFormat ForDecimal(const QString& decimal);
    };

    struct TOptions
    {
        TFormat Format;
        int Group = -1; // the records of this data group only; -1: all
        // The File field of a group's records.
        std::function<QString(int group)> FileOfGroup;
        // Files the records were read from: writing over one of them is refused.
        QStringList Sources;
        // Called as rows go out; false stops the write (nothing is written then).
        std::function<bool(qint64 done, qint64 total)> Progress;
    };

    struct TResult
    {
        bool Ok = false;
        qint64 Rows = 0;   // records written
        QString ErrorText; // English text for the user, empty on success
    };

    static TResult Write(const TMeasureTable& table, const QString& fileName, const TOptions& options);

    // A field of the dialect's CSV: in double quotes, its quotes doubled, when it holds the
    // separator, a quote, a line break or blanks at either end; otherwise as it is.
    static QString Field(const QString& text, QChar separator = QLatin1Char(','));
    // The header row's names, in column order.
    static QStringList ColumnNames();
};
