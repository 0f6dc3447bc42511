// Reading journals into the data view: the readings a measurement left behind when the program
// or the machine stopped, each journal one data group.

#include "data/ui/frmDataView.h"

#include <QFileInfo>

bool TfrmDataView::OpenJournal(const QString& FileName)
{
    if (ReadBusy() || !QFileInfo(FileName).isFile())
        return false;
    const TLabFile::TOpenResult result = LoadGroup([&] { return FDataSet->OpenJournal(FileName, TempUnit()); });
    return result.Ok() && result.Records > 0;
}
