// Reading journals into the data view: the readings a measurement left behind when the program
// or the machine stopped, each journal one data group.

#include "data/ui/frmDataView.h"

#include <QFileInfo>
#include <QLineEdit>

bool TfrmDataView::OpenJournal(const QString& FileName)
{
    if (ReadBusy() || !QFileInfo(FileName).isFile())
        return false;
    const QString fileCountText = edtFileCount->text();
    BeginBulk(FLoading);
    edtFileCount->setText(QString::number(FDataSet->GroupCount() + 1));
    // Chart, grid and summary bar follow the data set's bulkLoaded, as for a file.
    const TLabFile::TOpenResult result = FDataSet->OpenJournal(FileName, TempUnit());
    const bool made = result.Group >= 0;
    if (!made)
        edtFileCount->setText(fileCountText);
    EndBulk(FLoading);
    if (made)
        FollowCurrentRecord();
    if (result.Error == TLabFile::TError::ReadError || result.Error == TLabFile::TError::TooLarge)
        ReportError(result.ErrorText);
    return result.Ok() && result.Records > 0;
}
