#pragma once

// LocaleInstalled and LocaleMissing, for the tests that run the program in another locale.
#include "support/TestHelpers.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// Runs the built irthermo-cli the way the command-line tests need it.

// How a run ended: Code is -1 when it did not finish in time, -2 when it crashed.
struct TCliRun
{
    int Code = -1;
    QString Out;
    QString Err;
};

// A sample .lab file of the test data.
inline QString LabFixture(const char* name)
{
    return QStringLiteral(IRT_TEST_DATA_DIR "/lab/") + QLatin1String(name);
}

// Writes a Config.ini that holds only the temperature unit (0 Celsius, 1 Fahrenheit).
inline bool WriteCliConfig(const QString& path, int tempUnit)
{
    QFile ini(path);
    if (!ini.open(QIODevice::WriteOnly))
        return false;
    return ini.write(QStringLiteral("[Pyrmo]\r\nTempUnit=%1\r\n").arg(tempUnit).toLatin1()) > 0;
}

// Runs irthermo-cli --config configFile args... An empty env keeps the test's own environment;
// standard output goes to stdoutFile when one is given.
inline TCliRun RunCliProcess(const QStringList& args, const QString& configFile,
                             const QProcessEnvironment& env = QProcessEnvironment(), const QString& stdoutFile = {},
                             int timeoutMs = 30000)
{
    QProcess p;
    if (!env.isEmpty())
        p.setProcessEnvironment(env);
    if (!stdoutFile.isEmpty())
        p.setStandardOutputFile(stdoutFile);
    p.start(QStringLiteral(IRT_BIN_DIR "/irthermo-cli"), QStringList{"--config", configFile} + args);
    TCliRun r;
    if (!p.waitForFinished(timeoutMs))
        return r;
    r.Code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.Out = QString::fromUtf8(p.readAllStandardOutput());
    r.Err = QString::fromUtf8(p.readAllStandardError());
    return r;
}
