#include "common/FileErrors.h"

#include "common/LegacyCodec.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <dirent.h>
#endif

namespace {

// True when folder holds an entry whose name on disk is not valid UTF-8 and reads as name.
bool FolderHoldsUndecodable(const QString& folder, const QString& name)
{
#ifdef Q_OS_UNIX
    DIR* dir = ::opendir(QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder).constData());
    if (!dir)
        return false;
    bool found = false;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArrayView raw(entry->d_name, qsizetype(std::strlen(entry->d_name)));
        if (!LegacyCodec::IsValidUtf8(raw) && QFile::decodeName(raw.toByteArray()) == name) {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
#else
    Q_UNUSED(folder);
    Q_UNUSED(name);
    return false;
#endif
}

} // namespace

namespace FileErrors {

QString FromErrno(int errorNumber)
{
    if (errorNumber == 0)
        return QString();
    return QString::fromLocal8Bit(std::strerror(errorNumber));
}

QString UndecodableName(const QString& fileName)
{
    // A name read from disk that Qt could not spell holds replacement characters.
    if (!fileName.contains(QChar(QChar::ReplacementCharacter)))
        return QString();
    // The first part of the path, from the left, that is not there.
    QString path = QDir::cleanPath(QFileInfo(fileName).absoluteFilePath());
    QString missing;
    while (!path.isEmpty() && !QFileInfo::exists(path)) {
        missing = path;
        const QString parent = QFileInfo(path).path();
        if (parent == path)
            break;
        path = parent;
    }
    if (missing.isEmpty())
        return QString();
    const QString name = QFileInfo(missing).fileName();
    if (!FolderHoldsUndecodable(QFileInfo(missing).path(), name))
        return QString();
    return QStringLiteral("the name \"%1\" is not valid UTF-8 (rename it)").arg(name);
}

QString DescribeMissing(const QString& fileName)
{
    const QFileInfo info(fileName);
    if (info.isDir())
        return FromErrno(EISDIR);
    if (info.exists())
        return QString();
    const QString undecodable = UndecodableName(fileName);
    return undecodable.isEmpty() ? FromErrno(ENOENT) : undecodable;
}

QString Describe(const QFileDevice& file, int savedErrno)
{
    if (file.error() == QFileDevice::NoError && savedErrno == 0)
        return QString();
    if (file.error() == QFileDevice::OpenError || file.error() == QFileDevice::ReadError) {
        // Qt's words for these two are "file to open is a directory" and "No such file or
        // directory" (it looked for a name other than the one on disk).
        if (QFileInfo(file.fileName()).isDir())
            return FromErrno(EISDIR);
        QString undecodable = UndecodableName(file.fileName());
        if (!undecodable.isEmpty())
            return undecodable;
    }
    // QIODevice says "Unknown error" (translated) when nobody set a reason.
    QString qtText = file.errorString();
    const bool qtKnows = file.error() != QFileDevice::NoError && file.error() != QFileDevice::UnspecifiedError
                         && !qtText.isEmpty() && qtText != QIODevice::tr("Unknown error");
    if (qtKnows)
        return qtText;
    if (savedErrno != 0)
        return FromErrno(savedErrno);
    return qtText.isEmpty() ? QIODevice::tr("Unknown error") : qtText;
}

} // namespace FileErrors
