#pragma once

#include <QString>

// A pseudo-terminal pair for the simulator: the master end is ours, the slave end is the
// "serial port" the program opens. The slave is also kept open here, in raw mode, so the
// master never sees a hang-up while the program closes and re-opens the port, and a
// program that does not set the line up itself still gets raw bytes.
class TPseudoTerminal
{
public:
    TPseudoTerminal() = default;
    ~TPseudoTerminal();
    TPseudoTerminal(const TPseudoTerminal&) = delete;
    TPseudoTerminal& operator=(const TPseudoTerminal&) = delete;

    bool Open(QString& error);
    // Makes `linkPath` a symbolic link to the slave. An existing symbolic link there (left
    // by a killed run) is replaced; any other existing file is an error.
    bool Link(const QString& linkPath, QString& error);
    // Removes the link if it still points to this slave.
    void Unlink();
    // Closes both ends: the program sees the device vanish.
    void Close();

    int MasterFd() const { return FMaster; }
    QString SlavePath() const { return FSlavePath; }

private:
    int FMaster = -1;
    int FSlave = -1;
    QString FSlavePath;
    QString FLinkPath;
};
