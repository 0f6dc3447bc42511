#pragma once

#include "common/AppPaths.h"
#include "forms/frmBusiness.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

class QLabel;
class QPushButton;
class TUserDialogs;

// The manual that ships with the program: plain HTML pages, one folder per language
// ("manual/en", "manual/zh_CN") beside the programs of a build and in the installed data
// folder (AppPaths::DataDirs()), opened in the desktop's browser. Every topic is a page and an
// anchor of it, and F1 shows the topic of the form in use.
namespace UserManual {

enum class TTopic {
    Start,       // what the program does, the main window
    Connect,     // connecting a thermometer: ports, permissions, COM numbers, the demo
    Measure,     // real time measurement and its alarms
    Several,     // several thermometers at once, the overview
    Import,      // downloading the stored readings
    Files,       // the data view: .lab files, chart, grid, export, printing
    Recovery,    // readings back after a crash
    Config,      // the configuration dialog
    Publish,     // publishing readings to an MQTT broker
    CommandLine, // irthermo-cli and irthermo-sim
    Support,     // problems and suggestions
};

// Every topic, in the order above.
QList<TTopic> Topics();
// The page of a topic ("measure.html") and its anchor on that page ("measure").
QString PageOf(TTopic Topic);
QString AnchorOf(TTopic Topic);
// The topic F1 shows for a form of class FormClass (its language section: "TfrmRealTimeMeasure",
// "TfrmDataView", "TfrmConfig", "TfrmImport", "TfrmOverview"); Start for every other.
TTopic TopicOfForm(const QString& FormClass);
// The manual's folder for a language of the program: its locale ("zh_CN" for "chinese"), "en"
// for the built-in English.
QString FolderOfLanguage(const QString& LanguageName);
// The address of Topic in the manual of LanguageName, or in the English one when that language
// has none: a local file address with the topic's anchor, in the first of Dirs whose "manual"
// folder holds the page. Empty when no manual is found.
QUrl Address(TTopic Topic, const QString& LanguageName, const QStringList& Dirs = AppPaths::DataDirs());
// Opens Topic of the manual in the language in force through Dialogs. False when no manual
// is found or the desktop could not open it.
bool Open(TUserDialogs& Dialogs, TTopic Topic);

} // namespace UserManual

// "Help": where to go with problems and suggestions (the support address the build names, else
// the manual's section on them), which opens when clicked.
class TfrmHelp : public TfrmBusiness
{
    Q_OBJECT

public:
    explicit TfrmHelp(QWidget* AOwner = nullptr, QWidget* ADockParent = nullptr);

protected:
    void LanguageLoaded() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void btnCloseClick();
    void lblEMailClick();

    QLabel* lblPrompt = nullptr;
    QLabel* lblEMail = nullptr;
    QPushButton* btnClose = nullptr;
};
