/*
 * Gets the broker password for the command line, either from a file that stat shows to be a
 * regular file without group or other read or write bits, or from an environment value given by
 * the caller. Errors name the path and never the content.
 */
#include "PublishSecret.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace PublishSecret {

bool ReadPasswordFile(const QString& path, QString& password, QString& error)
{
    password.clear();
    const QByteArray name = QFile::encodeName(path);
    struct stat info = {};
    // stat follows symbolic links, so a link is judged by the file it points to.
    if (::stat(name.constData(), &info) != 0) {
        error = QStringLiteral("The password file %1 cannot be read: %2")
                    .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        error = QStringLiteral("The password file %1 is not a plain file").arg(path);
        return false;
    }
    // For example, mode 0640 is refused and reported as "0640", while 0600 or 0700 passes; execute
    // bits are not checked.
    if ((info.st_mode & (S_IRGRP | S_IROTH | S_IWGRP | S_IWOTH)) != 0) {
        error = QStringLiteral("The password file %1 may be read or changed by others (mode %2); make it yours "
                               "alone: chmod 600 %1")
                    .arg(path)
                    .arg(info.st_mode & 0777, 4, 8, QLatin1Char('0'));
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("The password file %1 cannot be read: %2").arg(path, file.errorString());
        return false;
    }
    QByteArray line = file.readLine(4096);
    // Strips "\r\n" as well as "\n", so a file saved with either line ending gives the same
    // password.
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    if (line.isEmpty()) {
        error = QStringLiteral("The password file %1 holds no password in its first line").arg(path);
        return false;
    }
    password = QString::fromUtf8(line);
    return true;
}

bool CommandLinePassword(const QString& file, const QString& environment, QString& password, QString& error)
{
    if (!file.isEmpty())
        return ReadPasswordFile(file, password, error);
    // Without a file, an unset or empty variable still succeeds and gives an empty password.
    password = environment;
    return true;
}

} // namespace PublishSecret
