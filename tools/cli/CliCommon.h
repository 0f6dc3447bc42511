#pragma once

#include "data/core/MeasureTable.h"

#include <QString>
#include <QStringList>
#include <QTextStream>

// Helpers the commands share: the temperature unit, reading .lab files into one table.
namespace CliCommon {

// The temperature unit of Config.ini ("TempUnit" of section "Pyrmo": 1 is Fahrenheit,
// anything else Celsius).
int ConfiguredTempUnit();

// Takes "--unit C|F" (or "--unit=C") out of args. unit receives the choice, or
// ConfiguredTempUnit() when the option is absent. False (with a message on err) when the
// option is malformed.
bool TakeUnitOption(QStringList& args, int& unit, QTextStream& err);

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
    int Unit = TMeasureTable::Celsius;
};

// Reads arguments of the command named command into job. outputHint shows the expected
// output in the message for a missing -o (e.g. "OUT.xlsx"). Returns CliExit::Ok, or
// CliExit::Usage with a message on err.
int ParseFileJob(const char* command, const char* outputHint, const QStringList& arguments, TFileJobArgs& job,
                 QTextStream& err);

// Opens every file into table as a data view would: each file one data group, records in
// unit. A file that is missing, unreadable, binary or holds no reading is refused with a
// message on err; the table is then left partly filled and the result is false.
bool LoadFiles(const QStringList& files, TMeasureTable& table, int unit, QTextStream& err);

// A number with "." as decimal point, shortest form.
QString Number(double value);

} // namespace CliCommon
