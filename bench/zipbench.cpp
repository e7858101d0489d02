// Benchmark driver of the file tools (not installed, not part of the
// programs): zips, gzips or copies files through the library, the way the
// programs do, so that bench/run.sh can time it against other tools.
//
//   zipbench zip [--level 0|1|6|9] [--aes 1|2|3 --password P] [--split BYTES] [--verify] OUT.zip FILE...
//   zipbench gzip [--level N] [--aes N --password P] IN OUT.gz
//   zipbench copy IN OUT
//   zipbench gzip-each [--level N] FILE...
//
// gzip-each compresses every FILE (folders walked) into FILE.gz beside it,
// one gzip thread after another in this one process, the way a device's
// files are backed up into a gzip file each (like gzip -k).
//
// A FILE (or folder) given as a relative path is stored under that path,
// folders walked recursively. Exit code 0 only on success.

#include "filetools/AesLib.h"
#include "filetools/ExtFileTools.h"
#include "filetools/GZipFiles.h"
#include "filetools/ZipWrite.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QThread>

#include <cstdio>
#include <memory>

namespace {

// ParseOptions fills this and the Do functions read it. The defaults stand for a plain run: level
// 6 becomes zcDefault in LevelOf, and aes 0 leaves encryption out.
struct Options
{
    int level = 6;
    int aes = 0;
    QByteArray password;
    qint64 split = 0;
    bool verify = false;
    QStringList args;
};

// Returns 2 so that a caller can end with "return Usage()"; a run that started and failed gives 1
// instead.
int Usage()
{
    std::fprintf(stderr,
                 "usage: zipbench zip [--level 0|1|6|9] [--aes 1|2|3 --password P] [--split BYTES] [--verify] "
                 "OUT.zip FILE...\n"
                 "       zipbench gzip [--level N] [--aes N --password P] IN OUT.gz\n"
                 "       zipbench copy IN OUT\n"
                 "       zipbench gzip-each [--level N] FILE...\n");
    return 2;
}

// Options may stand before, between or after the file names, which keep their order in args:
// "--level 9 out.zip a b" leaves out.zip, a, b. False means that an option at the end has no value
// after it.
bool ParseOptions(const QStringList &in, Options &o)
{
    for (int i = 0; i < in.size(); ++i) {
        const QString &a = in[i];
        // Takes the next word as the option's value and moves i onto it, so that the loop does not
        // read the value again as a file name.
        auto value = [&](QString &v) {
            if (i + 1 >= in.size())
                return false;
            v = in[++i];
            return true;
        };
        QString v;
        if (a == "--level") {
            if (!value(v))
                return false;
            o.level = v.toInt();
        } else if (a == "--aes") {
            if (!value(v))
                return false;
            o.aes = v.toInt();
        } else if (a == "--password") {
            if (!value(v))
                return false;
            o.password = v.toUtf8();
        } else if (a == "--split") {
            if (!value(v))
                return false;
            o.split = v.toLongLong();
        } else if (a == "--verify") {
            o.verify = true;
        } else {
            o.args.append(a);
        }
    }
    return true;
}

// Maps the numeric level to the library's four steps: 0 and below store, 1 to 3 are fastest, 4 to
// 8 default, 9 and above maximum. Level 6 fails all three tests and ends at zcDefault.
TZCompressionLevel LevelOf(int level)
{
    if (level <= 0)
        return zcNone;
    if (level <= 3)
        return zcFastest;
    if (level >= 9)
        return zcMax;
    return zcDefault;
}

void Fail(const QString &text)
{
    std::fprintf(stderr, "zipbench: %s\n", qPrintable(text));
}

// args[0] is the archive and the rest are its inputs, hence at least two. Failures of the library
// arrive as exceptions and become exit code 1.
int DoZip(const Options &o)
{
    if (o.args.size() < 2)
        return Usage();
    if (o.aes != 0 && o.password.isEmpty())
        return Usage();
    const QString base = QDir::currentPath();
    try {
        // The password is handed over only together with an AES mode; a password given alone is
        // replaced by an empty one.
        TZipWrite zip(QFileInfo(o.args[0]).absoluteFilePath(), base, o.split,
                      o.aes != 0 ? o.password : QByteArray(), o.aes, 0);
        zip.SetCompressionLevel(LevelOf(o.level));
        const bool compress = o.level > 0;
        for (int i = 1; i < o.args.size(); ++i) {
            const QFileInfo info(o.args[i]);
            // Run in /data, the input /data/a/b.txt gets the name a/b.txt, whether it was given as
            // a relative or an absolute path.
            const QString rel = QDir(base).relativeFilePath(info.absoluteFilePath());
            if (info.isDir()) {
                // The iterator below returns what is inside the folder but not the folder itself,
                // so it is added here; this also keeps an empty folder.
                zip.AddDir(info.absoluteFilePath());
                QDirIterator it(info.absoluteFilePath(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                                QDirIterator::Subdirectories);
                QStringList entries;
                while (it.hasNext())
                    entries.append(it.next());
                // The iterator promises no order. Sorting makes repeated runs add the same
                // sequence, and puts a folder before its contents, since "d" sorts before "d/a".
                entries.sort();
                for (const QString &path : entries) {
                    const QFileInfo sub(path);
                    if (sub.isDir())
                        zip.AddDir(path);
                    else
                        zip.AddFile(path, QDir(base).relativeFilePath(path), compress);
                }
            } else {
                zip.AddFile(info.absoluteFilePath(), rel, compress);
            }
        }
        // The directory describes the entries added so far, so it comes after the last AddFile and
        // before Verify.
        zip.WriteDirectory();
        if (o.verify)
            zip.Verify();
    } catch (const EZipError &e) {
        Fail(QStringLiteral("%1 (0x%2) %3").arg(e.message()).arg(e.ZipError, 4, 16, QLatin1Char('0')).arg(e.SysErrorMsg));
        return 1;
    } catch (const std::exception &e) {
        Fail(QString::fromLocal8Bit(e.what()));
        return 1;
    }
    return 0;
}

// Works for any thread class with these four members. The error is read after WaitFor, when the
// thread has finished and its result no longer changes.
template <class T>
int RunThread(T &thread)
{
    thread.Start();
    thread.WaitFor();
    if (thread.ErrorCode() != 0) {
        Fail(QStringLiteral("error 0x%1 %2").arg(thread.ErrorCode(), 4, 16, QLatin1Char('0')).arg(thread.SysErrorMsg()));
        return 1;
    }
    return 0;
}

int DoGzip(const Options &o)
{
    if (o.args.size() != 2 || (o.aes != 0 && o.password.isEmpty()))
        return Usage();
    // Declared before the thread, and so destroyed after it: the thread gets a bare pointer from
    // get(), which is null when aes is 0.
    std::unique_ptr<TEncryption> encryption;
    if (o.aes != 0)
        encryption = std::make_unique<TEncryption>(o.password, o.aes, 0x80000);
    TGZipThread thread(QFileInfo(o.args[0]).absoluteFilePath(), QFileInfo(o.args[1]).absoluteFilePath(),
                       encryption.get(), true, 0x80000, QThread::NormalPriority);
    thread.SetOverwrite(true);
    thread.SetCompressionLevel(LevelOf(o.level));
    return RunThread(thread);
}

int DoGzipEach(const Options &o)
{
    if (o.args.isEmpty())
        return Usage();
    // The list is complete before the first file is compressed, so a .gz file written into a
    // walked folder is not picked up as input in the same run.
    QStringList files;
    for (const QString &arg : o.args) {
        const QFileInfo info(arg);
        if (!info.isDir()) {
            files.append(info.absoluteFilePath());
            continue;
        }
        QDirIterator it(info.absoluteFilePath(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        QStringList found;
        while (it.hasNext())
            found.append(it.next());
        found.sort();
        files += found;
    }
    // The first failure ends the run with 1; .gz files finished before it stay in place.
    for (const QString &file : files) {
        TGZipThread thread(file, file + QStringLiteral(".gz"), nullptr, true, 0x80000, QThread::NormalPriority);
        thread.SetOverwrite(true);
        thread.SetCompressionLevel(LevelOf(o.level));
        if (RunThread(thread) != 0)
            return 1;
    }
    return 0;
}

int DoCopy(const Options &o)
{
    if (o.args.size() != 2)
        return Usage();
    TCopyThread thread(QFileInfo(o.args[0]).absoluteFilePath(), QFileInfo(o.args[1]).absoluteFilePath(), true,
                       0x80000, QThread::NormalPriority);
    thread.SetOverwrite(true);
    return RunThread(thread);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return Usage();
    // The command must be the first word. It is taken off the list here, so that ParseOptions does
    // not count it among the file names.
    const QString command = args.takeFirst();
    Options o;
    if (!ParseOptions(args, o))
        return Usage();
    if (command == "zip")
        return DoZip(o);
    if (command == "gzip")
        return DoGzip(o);
    if (command == "copy")
        return DoCopy(o);
    if (command == "gzip-each")
        return DoGzipEach(o);
    return Usage();
}
