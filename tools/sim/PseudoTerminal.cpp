/*
 * Opens a pseudo-terminal pair and keeps both descriptors. The slave is set to raw 19200 baud and
 * the master to non-blocking, and the slave can then be published under a chosen path as a
 * symbolic link. Open must succeed before Link, because Link points at the slave path that Open
 * stored. The destructor removes the link before closing the descriptors.
 */
#include "PseudoTerminal.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Reads errno, so it must be called straight after the failing call, before anything else can
// change it.
QString SystemError(const char* what)
{
    return QStringLiteral("%1: %2").arg(QString::fromLatin1(what), QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

TPseudoTerminal::~TPseudoTerminal()
{
    Unlink();
    Close();
}

bool TPseudoTerminal::Open(QString& error)
{
    FMaster = posix_openpt(O_RDWR | O_NOCTTY);
    if (FMaster < 0) {
        error = SystemError("posix_openpt");
        return false;
    }
    // The slave cannot be opened until it is granted and unlocked.
    if (grantpt(FMaster) != 0 || unlockpt(FMaster) != 0) {
        error = SystemError("grantpt/unlockpt");
        Close();
        return false;
    }
    const char* name = ptsname(FMaster);
    if (!name) {
        error = SystemError("ptsname");
        Close();
        return false;
    }
    FSlavePath = QString::fromLocal8Bit(name);
    // O_NOCTTY keeps the slave from becoming this process's controlling terminal.
    FSlave = ::open(name, O_RDWR | O_NOCTTY);
    if (FSlave < 0) {
        error = SystemError("open slave");
        Close();
        return false;
    }
    termios tio{};
    // If the attributes cannot be read, the line keeps its defaults and Open still succeeds.
    if (tcgetattr(FSlave, &tio) == 0) {
        cfmakeraw(&tio);
        cfsetispeed(&tio, B19200);
        cfsetospeed(&tio, B19200);
        tcsetattr(FSlave, TCSANOW, &tio);
    }
    // Non-blocking, so a read or write in the poll loop never stalls when there is nothing to
    // move.
    const int flags = fcntl(FMaster, F_GETFL);
    fcntl(FMaster, F_SETFL, flags | O_NONBLOCK);
    return true;
}

bool TPseudoTerminal::Link(const QString& linkPath, QString& error)
{
    const QByteArray link = QFile::encodeName(linkPath);
    struct stat st
    {};
    // lstat, not stat, so a dangling link from an earlier run is still found and replaced.
    if (lstat(link.constData(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            error = QStringLiteral("%1 exists and is not a symbolic link").arg(linkPath);
            return false;
        }
        ::unlink(link.constData());
    }
    if (::symlink(QFile::encodeName(FSlavePath).constData(), link.constData()) != 0) {
        error = SystemError("symlink");
        return false;
    }
    FLinkPath = linkPath;
    return true;
}

void TPseudoTerminal::Unlink()
{
    if (FLinkPath.isEmpty())
        return;
    const QByteArray link = QFile::encodeName(FLinkPath);
    char target[4096];
    const ssize_t n = ::readlink(link.constData(), target, sizeof target - 1);
    // A link that now names another slave, as from a newer run on the same path, is left alone.
    if (n > 0 && QFile::decodeName(QByteArray(target, n)) == FSlavePath)
        ::unlink(link.constData());
    FLinkPath.clear();
}

void TPseudoTerminal::Close()
{
    if (FSlave >= 0)
        ::close(FSlave);
    if (FMaster >= 0)
        ::close(FMaster);
    FSlave = FMaster = -1;
}
