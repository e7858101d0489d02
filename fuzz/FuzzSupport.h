#pragma once
// Small helpers shared by the fuzz harnesses.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace fuzz {

inline QByteArray Bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// A folder for the files a harness reads, kept for the whole run.
inline const QTemporaryDir &Scratch()
{
    static QTemporaryDir dir;
    return dir;
}

inline QString WriteScratch(const QString &name, const QByteArray &content)
{
    const QString path = Scratch().filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(content) != content.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::abort();
    }
    return path;
}

// Ends the run like a crash when an expectation does not hold.
inline void Check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}

// Splits Data at the first occurrence of Sep into up to Count parts.
inline QList<QByteArray> SplitInput(const QByteArray &data, const QByteArray &sep, int count)
{
    QList<QByteArray> parts;
    qsizetype from = 0;
    while (parts.size() < count - 1) {
        const qsizetype at = data.indexOf(sep, from);
        if (at < 0)
            break;
        parts.append(data.mid(from, at - from));
        from = at + sep.size();
    }
    parts.append(data.mid(from));
    while (parts.size() < count)
        parts.append(QByteArray());
    return parts;
}

} // namespace fuzz
