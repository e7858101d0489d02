#pragma once
// Another program appending to a log while a test works on it: a child
// process that writes Lines lines, one about every 300 µs, each through
// the suite's own append (which locks) or as a shell's ">>" does (open for
// appending, write, close; no lock). Returns the child's pid (-1 when it
// could not be started); the test waits for it.

#include "platform/FileRangeRemoval.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <unistd.h>

namespace testsupport {

inline pid_t startAppendingWriter(const QString &file, int lines, bool suiteAppend, QByteArray (*lineAt)(int))
{
    const QByteArray name = QFile::encodeName(file);
    const pid_t child = ::fork();
    if (child != 0)
        return child;
    for (int i = 0; i < lines; ++i) {
        const QByteArray line = lineAt(i);
        if (suiteAppend) {
            if (platform::appendToFile(file, line) != 0)
                ::_exit(2);
        } else {
            const int fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
            if (fd < 0 || ::write(fd, line.constData(), size_t(line.size())) != line.size())
                ::_exit(3);
            ::close(fd);
        }
        ::usleep(300);
    }
    ::_exit(0);
}

} // namespace testsupport
