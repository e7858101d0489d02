#include "platform/VersionResource.h"

#include <QFile>

#include <algorithm>

namespace platform {

namespace {

// A block is a few hundred bytes; a start mark without an end mark within
// this distance is not a block.
constexpr qsizetype MaxBlockSize = 64 * 1024;

// The marks are put together at run time, so that the reader's own program
// file does not contain the start mark as a constant that could be taken
// for a block.
QByteArray startMark()
{
    return QByteArray(1, '\x01') + QByteArray("KVVERSION") + QByteArray("INFO") + QByteArray(1, '\x01');
}

QByteArray endMark()
{
    return QByteArray(1, '\x01') + QByteArray("EN") + QByteArray("D") + QByteArray(1, '\x01');
}

void parseBlock(const QByteArray &block, QMap<QString, QString> &values)
{
    for (const QByteArray &line : block.split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq <= 0)
            continue;
        QByteArray value = line.mid(eq + 1);
        if (value.endsWith('\r'))
            value.chop(1);
        values.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(value));
    }
}

} // namespace

bool readVersionResource(const QString &fileName, QMap<QString, QString> &values)
{
    values.clear();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly) || file.size() <= 0)
        return false;
    // Mapped, a program file is searched where it lies in the page cache:
    // copying megabytes of it first cost more than the search.
    const uchar *data = file.map(0, file.size());
    if (!data)
        return false;
    const QByteArrayView content(reinterpret_cast<const char *>(data), file.size());
    const QByteArray start = startMark();
    const QByteArray end = endMark();
    for (qsizetype s = content.indexOf(start); s >= 0; s = content.indexOf(start, s + 1)) {
        const qsizetype body = s + start.size();
        const QByteArrayView window = content.sliced(body, std::min<qsizetype>(content.size() - body, MaxBlockSize + end.size()));
        const qsizetype e = window.indexOf(end);
        if (e >= 0) {
            parseBlock(window.first(e).toByteArray(), values);
            return true;
        }
        // Not a block: look for the next start mark after this one.
    }
    return false;
}

} // namespace platform
