#pragma once

#include "forms/frmBusiness.h"

#include <QString>

class TOption;

// The data view contract: an abstract work form that holds readings. The main window drives
// every work form through these queries and commands without knowing its class. The defaults
// are harmless: not busy, empty, not connected, the commands do nothing and the file commands
// return an empty file name. Overrides call the inherited operation first.
class TfrmBaseDataView : public TfrmBusiness
{
    Q_OBJECT

public:
    explicit TfrmBaseDataView(QWidget* AOwner = nullptr, QWidget* ADockParent = nullptr);
    ~TfrmBaseDataView() override;

    // True while a long operation of the view runs (loading, saving, exporting, measuring,
    // importing; a form embedding a data view also while that view is busy).
    bool Busy() const { return ReadBusy(); }
    // True when the view holds no reading.
    bool IsEmpty() const { return ReadIsEmpty(); }
    // True while the view's serial link to the thermometer is open.
    bool Connected() const { return ReadConnected(); }

    // If Busy, tells the user in one warning message box why no other operation can run now.
    // Returns Busy.
    virtual bool CheckBusy();
    // Lets the user choose a file and writes the readings; the file written, or empty.
    virtual QString SaveData();
    // The same for the spreadsheet export.
    virtual QString ExportData();
    // Discards every reading and resets chart and statistics.
    virtual void ClearData();
    virtual void PrintChart();
    virtual void PrintData();
    // Brings readings, statistics and labels to the temperature unit now held by the options.
    virtual void ChangeTempUnit();

    // The shared options object, taken on the first call and released when the form is destroyed:
    // for a form that changes them. Reads go through Options().
    TOption* GetSharedOption();

protected:
    virtual bool ReadBusy() const;
    virtual bool ReadIsEmpty() const;
    virtual bool ReadConnected() const;

    // Destroy handler: releases the options reference. Runs from the destructor.
    void FormDestroy();

private:
    TOption* FOption = nullptr;
};
