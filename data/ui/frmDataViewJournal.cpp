// Reading journals into the data view: the readings a measurement left behind when the program
// or the machine stopped, each journal one data group.

#include "data/ui/frmDataView.h"

#include <QFileInfo>

bool TfrmDataView::OpenJournal(const QString& FileName)
{
    if (ReadBusy() || !QFileInfo(FileName).isFile())
        return false;
    const int first = FDataSet->RecordCount();
    const TLabFile::TOpenResult result = LoadGroup([&] { return FDataSet->OpenJournal(FileName, TempUnit()); });
    // The notes and alarms the journal kept among its readings.
    if (result.Ok() && result.Records > 0)
        OpenNotes(FileName, first, result.Records, true);
    return result.Ok() && result.Records > 0;
}
