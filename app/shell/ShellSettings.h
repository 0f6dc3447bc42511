#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The main window's own memory in section "Config" of Config.ini, beside the keys the options
// object keeps: the last folder of the open and save dialogs, the recently opened files, the
// window geometry and the positions of splitters. Every write reads the file afresh, changes
// its own keys and saves at once, so other writers' keys stay as they are. A refused save
// raises EIniFileException ("Unable to write to <path>").
class TShellSettings
{
public:
    static constexpr int MaxRecentFiles = 8;

    static QString LastFolder();
    static void SetLastFolder(const QString& Folder);

    // Most recent first, at most MaxRecentFiles, no name twice.
    static QStringList RecentFiles();
    // Puts FileName in front of the list (moving it there when it is listed already).
    static void AddRecentFile(const QString& FileName);
    static void RemoveRecentFile(const QString& FileName);

    // Empty before the window was ever closed: the first start shows it maximised.
    static QByteArray WindowGeometry();
    static void SetWindowGeometry(const QByteArray& State);

    // State of the splitter Name of the form class FormClass; empty when never stored.
    static QByteArray SplitterState(const QString& FormClass, const QString& Name);
    static void SetSplitterState(const QString& FormClass, const QString& Name, const QByteArray& State);
};
