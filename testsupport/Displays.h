#pragma once
// Displays for tests of what a program does when nobody can see it.

#include "platform/DisplayProbe.h"

#include <QFile>
#include <QString>

namespace testsupport {

// A DISPLAY value that no X server serves: as a systemd timer inherits it
// after the desktop session that exported it has ended.
inline QString unservedDisplay()
{
    for (int n = 5000; n < 6000; ++n) {
        const QString display = QStringLiteral(":%1").arg(n);
        if (!QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) && !platform::xDisplayAnswers(display, 200))
            return display;
    }
    return QString();
}

} // namespace testsupport
