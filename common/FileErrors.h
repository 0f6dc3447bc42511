#pragma once

#include <QString>

class QFileDevice;

// Why a file operation failed, in the system's words ("No space left on device", "Is a
// directory", "Permission denied"), for messages such as "Cannot read "<name>": <reason>".
//
// Qt leaves some failures without a reason ("Unknown error" after a write that a full disk
// cut short) and reports others misleadingly: a folder opened as a file, or a file whose name
// is not valid UTF-8 (Qt cannot spell such a name, so it looks for another one and finds
// nothing). These functions give the real reason in each case.
namespace FileErrors {

// The system's message for an error number (errno), e.g. ENOSPC -> "No space left on device".
QString FromErrno(int errorNumber);

// Why the last operation on file failed: Qt's text where it carries the system's message,
// otherwise the message of savedErrno (errno taken right after the failed call; 0 when not
// known). A name Qt could not spell, or a folder, is said so whatever Qt reported. Empty when
// file reports no error and savedErrno is 0.
QString Describe(const QFileDevice& file, int savedErrno = 0);

// Why fileName cannot be opened for reading, without trying: a missing file, a folder, a name
// that is not valid UTF-8. Empty when nothing speaks against opening it.
QString DescribeMissing(const QString& fileName);

// The reason for a path that names nothing because a part of it (the file or one of its
// folders) has a name that is not valid UTF-8 on disk: "the name "caf?.ini" is not valid
// UTF-8 (rename it)"; empty when that is not the case.
QString UndecodableName(const QString& fileName);

} // namespace FileErrors
