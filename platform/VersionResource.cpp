#include "platform/VersionResource.h"

#include <QFile>

#include <algorithm>

namespace platform {

namespace {

constexpr qint64 ChunkSize = 1 << 20;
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
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray start = startMark();
    const QByteArray end = endMark();

    QByteArray buffer;
    bool atEnd = false;
    auto readMore = [&]() {
        if (atEnd)
            return false;
        const QByteArray chunk = file.read(ChunkSize);
        if (chunk.isEmpty()) {
            atEnd = true;
            return false;
        }
        buffer += chunk;
        return true;
    };

    qsizetype from = 0;
    for (;;) {
        const qsizetype s = buffer.indexOf(start, from);
        if (s < 0) {
            // Keep only the tail that may hold the beginning of a mark.
            const qsizetype keep = std::min<qsizetype>(buffer.size(), start.size() - 1);
            buffer = buffer.right(keep);
            from = 0;
            if (!readMore())
                return false;
            continue;
        }
        const qsizetype body = s + start.size();
        const qsizetype limit = body + MaxBlockSize + end.size();
        while (buffer.size() < limit && readMore()) {
        }
        const qsizetype e = buffer.indexOf(end, body);
        if (e >= 0 && e - body <= MaxBlockSize) {
            parseBlock(buffer.mid(body, e - body), values);
            return true;
        }
        // Not a block: look for the next start mark after this one.
        from = s + 1;
    }
}

} // namespace platform
