/*
 * Starts other programs detached, picks the folder for run-time files and guards against a second
 * instance. The lock file lives in the folder that UserRuntimeFolder returns, so instances exclude
 * each other only when they see the same folder.
 */
#include "platform/qt/qtprocess.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <QProcess>
#include <QString>
#include <QStringList>

#include "platform/paths.h"

bool StartDetachedProgram(const std::string& program, const std::vector<std::string>& arguments,
                          const std::string& workFolder) {
    const std::string path = !program.empty() && program[0] == '/' ? program : JoinPath(workFolder, program);
    struct stat st {};
    // The regular file test is needed because folders can pass the X_OK check too.
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || access(path.c_str(), X_OK) != 0) return false;
    QStringList args;
    for (const std::string& a : arguments) args << QString::fromStdString(a);
    return QProcess::startDetached(QString::fromStdString(path), args, QString::fromStdString(workFolder));
}

std::string UserRuntimeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/' && FolderExists(runtime)) {
        std::string f = runtime;
        if (f.back() != '/') f += '/';
        return f;
    }
    std::string f = GetUserDataFolder();
    MakeFolders(f.c_str());
    return f;
}

bool TakeSingleInstanceLock(const char* name) {
    const std::string path = UserRuntimeFolder() + name;
    // Kept open until the process ends: closing would drop the lock.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return true;  // no place for a lock: never keep the program from starting
    // LOCK_NB makes a held lock fail at once instead of waiting for the other program to end. The
    // file itself stays behind; only the lock counts.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return false;
    }
    return true;
}
