#pragma once

#include <QMap>
#include <QObject>
#include <QString>

class QAction;
class QActionGroup;
class QMenu;

// The language menu of the main window: after the command returning to the built-in English
// texts, a separator and one radio entry per language file, in the order of the files' names,
// the language in force ticked. The entries are children of the window (their names start with
// "__mni_language_"); choosing one makes its language the one in force.
class TLanguageMenu : public QObject
{
    Q_OBJECT

public:
    // Entries go into Menu after DefaultItem and into Group; Owner holds them.
    TLanguageMenu(QObject* Owner, QMenu* Menu, QAction* DefaultItem, QActionGroup* Group);

    // Language name -> display caption ("chinese", "taiwan").
    static const QMap<QString, QString>& LanguageNames();
    // The language a caption of the menu stands for (letter case ignored); other text as it is.
    static QString LanguageNameOfCaption(const QString& Caption);
    // The language the system's language stands for (TPublicHelper::CheckSystemLanguage: 1
    // Simplified, 2 Traditional Chinese); empty for English and any other.
    static QString SystemLanguageName(int SystemLanguage);
    // Stores the language in force as the "language" of Config.ini's [Config] unless it is
    // stored already.
    static void SaveLanguage();

    // Makes the entries anew from the language files; the default command is enabled only
    // when there is at least one.
    void Build();
    // The language name of an entry; empty for the other entries.
    QString LanguageOfItem(const QAction* Item) const;
    // The last entry of the language Name (letter case ignored); null when none.
    QAction* ItemOfLanguage(const QString& Name) const;
    // Makes Item's language the one in force. True when it is another than before and now in
    // force: the window then loads it; the ticks show the language in force either way.
    bool Choose(QAction* Item);

signals:
    // An entry was clicked.
    void itemClicked(QAction* Item);

private:
    QAction* AddItem(const QString& ItemName, const QString& LanguageName);
    // The radio group shows the language in force, also when a switch failed.
    void SyncTicks();

    QObject* FOwner;
    QMenu* FMenu;
    QAction* FDefaultItem;
    QActionGroup* FGroup;
};
