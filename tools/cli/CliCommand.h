#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>

// One sub-command of irthermo-cli ("stats", "convert", ...). A command gets the arguments
// that follow its name and writes its results to out and its complaints to err.
struct TCliCommand
{
    const char* Name;
    const char* Usage;   // arguments, e.g. "FILE... [--unit C|F]"
    const char* Summary; // one line for the help text
    int (*Run)(const QStringList& args, QTextStream& out, QTextStream& err);
    const char* Help = nullptr; // what "COMMAND --help" says beyond usage and summary: what the
                                // command does in detail and its options, each line ending in \n
};

// Exit codes shared by every command.
namespace CliExit {
constexpr int Ok = 0;
constexpr int Failed = 1;     // bad input or an operation that failed
constexpr int Usage = 2;      // wrong command line
constexpr int SomeFailed = 3; // record with several ports: some failed, the others recorded
} // namespace CliExit

// The commands, in the order the help text lists them.
const QList<TCliCommand>& CliCommands();
