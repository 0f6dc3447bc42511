#pragma once

#include "data/core/CsvWriter.h"
#include "data/core/LabFile.h"
#include "data/core/MeasureTable.h"

#include <QString>
#include <QStringList>
#include <QTextStream>

#include <functional>

// Helpers the commands share: the temperature unit, reading .lab files into one table.
namespace CliCommon {

// The temperature unit of Config.ini ("TempUnit" of section "Pyrmo": 1 is Fahrenheit,
// anything else Celsius).
TTempUnit ConfiguredTempUnit();

// Takes "--unit C|F" (or "--unit=C") out of args. unit receives the choice, or
// ConfiguredTempUnit() when the option is absent. False (with a message on err) when the
// option is malformed.
bool TakeUnitOption(QStringList& args, TTempUnit& unit, QTextStream& err);

// Finds "NAME VALUE" (or "--name=VALUE") for any of names and takes it out of args: 0 when
// absent, 1 when found, -1 when the value is missing.
int TakeValue(QStringList& args, const QStringList& names, QString& value);

// Takes every occurrence of the option name (no value) out of args; true when there was one.
bool TakeFlag(QStringList& args, const QString& name);

// Takes "-o FILE" / "--output FILE" / "--output=FILE" out of args; empty when absent.
bool TakeOutputOption(QStringList& args, QString& output, QTextStream& err);

// Fails on any remaining "-..." argument (except a lone "-" or after "--").
bool RejectUnknownOptions(QStringList& args, QTextStream& err);

// The command line of a command that turns input files into one output file:
// "FILE... -o OUT [--unit C|F]".
struct TFileJobArgs
{
    QStringList Files;
    QString Output;
    TTempUnit Unit = TTempUnit::Celsius;
};

// Reads arguments of the command named command into job. outputHint shows the expected
// output in the message for a missing -o (e.g. "OUT.xlsx"). Returns CliExit::Ok, CliExit::Usage
// with a message on err, or CliExit::Failed when the output is one of the inputs.
int ParseFileJob(const char* command, const char* outputHint, const QStringList& arguments, TFileJobArgs& job,
                 QTextStream& err);

// False, with a message on err, when output is the same file as one of inputs or as the
// settings file (also through a symbolic or hard link): writing it would destroy what is read.
bool OutputIsNoInput(const char* command, const QString& output, const QStringList& inputs, QTextStream& err);

// Whether a file read with this outcome may be used: it exists, was read, is text and holds
// readings. Says why not on err.
bool AcceptOpened(const QString& file, TLabFile::TError error, const QString& errorText, bool hasNul, qint64 records,
                  QTextStream& err);

// A note on err when the reading of file left out lines cut off at its end (see
// TLabFile::TOpenResult::CutLines); nothing when cutLines is 0.
void NoteCutLines(const QString& file, qint64 cutLines, QTextStream& err);

// Opens every file into table as a data view would: each file one data group, records in
// unit. A file that is missing, unreadable, binary or holds no reading is refused with a
// message on err; the table is then left partly filled and the result is false.
bool LoadFiles(const QStringList& files, TMeasureTable& table, TTempUnit unit, QTextStream& err);

// Whether name ends in ".csv", in any case.
bool IsCsvName(const QString& name);

// The File field of a CSV written from files (each file one data group, in order): the name
// of the file group g was read from.
std::function<QString(int group)> FileNameOfGroup(const QStringList& files);

// A number with "." as decimal point, shortest form.
QString Number(double value);

// A field of a CSV file (RFC 4180): in double quotes, its quotes doubled, when it holds a
// comma, a quote, a line break or blanks at either end; otherwise as it is.
QString CsvField(const QString& text);

// Writes table as the CSV file job.Output in format, with the column naming each row's file of
// job.Files. CliExit::Ok, or CliExit::Failed with the reason on err (nothing left half written).
int WriteCsv(const TMeasureTable& table, const TFileJobArgs& job, const TCsvWriter::TFormat& format, QTextStream& err);

// A JSON string literal: in double quotes, with quotes, backslashes and control characters escaped.
QString JsonString(const QString& text);

} // namespace CliCommon
