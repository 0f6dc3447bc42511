#pragma once

#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

// A demo thermometer: the simulator that ships with the program (irthermo-sim) playing a
// thermometer on a link in a private temporary folder, for a user without an instrument.
//
//   TDemoThermometer demo;
//   connect(&demo, &TDemoThermometer::ready, ...);   // the link exists and answers
//   connect(&demo, &TDemoThermometer::failed, ...);  // with the reason
//   demo.Start(TDemoThermometer::FindSimulator(QCoreApplication::applicationDirPath()));
//
// The simulator is started directly (no shell), with the link and this process's id, so it also
// ends when the program vanishes without a goodbye. It prints its pseudo-terminal's path on
// standard output once it answers; that line makes the demo ready. The destructor (and Stop)
// ends it and removes the temporary folder.
class TDemoThermometer : public QObject
{
    Q_OBJECT

public:
    // The file name of the simulator ("irthermo-sim", with ".exe" on Windows).
    static QString SimulatorName();
    // The simulator beside the program (in folder; the installed program shares its bin folder
    // with it), else the first on PATH; empty when there is none.
    static QString FindSimulator(const QString& folder);

    // The readings the demo gives: a slow wave around 25 °C.
    static QStringList DefaultOptions();

    explicit TDemoThermometer(QObject* parent = nullptr);
    ~TDemoThermometer() override;
    TDemoThermometer(const TDemoThermometer&) = delete;
    TDemoThermometer& operator=(const TDemoThermometer&) = delete;

    // Starts program (the simulator) with options besides the link; ready() or failed() follows,
    // failed() also when the simulator says nothing within timeoutMs. False (and failed() not
    // emitted) when it cannot even be tried: no program given, no temporary folder; ErrorText()
    // says why.
    bool Start(const QString& program, const QStringList& options = DefaultOptions(), int timeoutMs = 10000);
    // Ends the simulator (it removes its link).
    void Stop();

    bool Ready() const { return FReady; }
    bool Running() const;
    // The link the demo plays on (what a COM number is mapped to) and the pseudo-terminal behind it.
    QString Link() const { return FLink; }
    QString Slave() const { return FSlave; }
    qint64 ProcessId() const;
    // Why it failed: the system's reason or the simulator's own last words.
    QString ErrorText() const { return FError; }

signals:
    void ready();
    void failed(const QString& reason);
    // The simulator ended after it was ready (not by Stop).
    void ended();

private:
    void ReadOutput();
    void Fail(const QString& reason);
    QString LastWords() const;

    std::unique_ptr<QTemporaryDir> FDir;
    QProcess FProcess;
    QTimer FTimeout;
    QByteArray FOutput;
    QString FLink;
    QString FSlave;
    QString FError;
    bool FReady = false;
    bool FStopping = false;
};
