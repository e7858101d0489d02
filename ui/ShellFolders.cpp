#include "ui/ShellFolders.h"

#include "foundation/NumberUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/Translation.h"
#include "foundation/WinShell.h"
#include "platform/ExtAttributes.h"
#include "platform/FileOperations.h"
#include "platform/KnownFolders.h"
#include "platform/Volumes.h"
#include "ui/KarvelDialog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QSet>

// ---- folder model -------------------------------------------------------------------------

TShellFolderModel::TShellFolderModel(QObject *parent) : QFileSystemModel(parent)
{
    setReadOnly(true);
    UpdateVolumes();
}

void TShellFolderModel::UpdateVolumes()
{
    m_labels.clear();
    for (const platform::VolumeInfo &v : platform::mountedVolumes()) {
        if (!v.label.isEmpty())
            m_labels.insert(v.mountPoint, v.label);
    }
}

void TShellFolderModel::RefreshFolder(const QString &Path)
{
    // Making a folder the model's root lists it afresh; the root then
    // returns to where it was.
    const QString root = rootPath();
    if (Path.isEmpty() || Path == root)
        return;
    setRootPath(Path);
    setRootPath(root);
}

QVariant TShellFolderModel::data(const QModelIndex &index, int role) const
{
    if (role == Qt::DisplayRole && index.column() == 0 && !m_labels.isEmpty()) {
        const auto it = m_labels.constFind(filePath(index));
        if (it != m_labels.constEnd())
            return QStringLiteral("%1 (%2)").arg(QFileSystemModel::data(index, role).toString(), it.value());
    }
    return QFileSystemModel::data(index, role);
}

// ---- roots ----------------------------------------------------------------------------------

namespace {

// The deepest folder that holds every path of the list ("/" at least).
QString CommonFolder(const QStringList &paths)
{
    QStringList common = paths.first().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &p : paths) {
        const QStringList parts = p.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        qsizetype n = 0;
        while (n < common.size() && n < parts.size() && common.at(n) == parts.at(n))
            ++n;
        common = common.mid(0, n);
    }
    return QLatin1Char('/') + common.join(QLatin1Char('/'));
}

} // namespace

QString ShellRootPath(TShellRoot Root)
{
    switch (Root) {
    case srComputer:
        return QStringLiteral("/");
    case srDesktop:
        return platform::knownFolderPath(platform::KnownFolder::Desktop);
    case srDocuments:
        return platform::knownFolderPath(platform::KnownFolder::Documents);
    case srNetwork: {
        QStringList mounts;
        for (const platform::VolumeInfo &v : platform::mountedVolumes()) {
            if (platform::isNetworkFileSystem(v.fsType))
                mounts.append(v.mountPoint);
        }
        if (mounts.isEmpty())
            return QString();
        // A single mount is shown as a folder of its parent.
        return mounts.size() == 1 ? GetParentDir(mounts.first()) : CommonFolder(mounts);
    }
    }
    return QString();
}

bool IsNetworkPath(const QString &Path)
{
    platform::VolumeInfo v;
    return platform::volumeOfPath(Path, v) && platform::isNetworkFileSystem(v.fsType);
}

QString FreeSpaceHint(const QString &Path)
{
    uint64_t freeBytes = 0, totalBytes = 0;
    if (Path.isEmpty() || !platform::diskFreeSpace(AddPathDelimiter(Path), freeBytes, totalBytes))
        return QString();
    return SizeToStr(int64_t(freeBytes)) + DGetText(DialogsTextDomain, " free of ") + SizeToStr(int64_t(totalBytes));
}

// ---- deleting -----------------------------------------------------------------------------

bool IsProtectedFolder(const QString &Path)
{
    if (platform::isRootFolder(Path))
        return true;
    const QFileInfo fi(Path);
    const QString folder = fi.exists() ? fi.canonicalFilePath() : QDir::cleanPath(fi.absoluteFilePath());
    const QString home = GetProfileFolder();
    if (folder.isEmpty() || folder == QLatin1String("/"))
        return true;
    if (home.isEmpty())
        return false;
    const QFileInfo homeInfo(home);
    const QString homeFolder = homeInfo.exists() ? homeInfo.canonicalFilePath() : QDir::cleanPath(home);
    return homeFolder == folder || homeFolder.startsWith(folder + QLatin1Char('/'));
}

namespace {

bool DefaultRemove(const QString &Path, bool Folder)
{
    // QFile::remove unlinks a symbolic link itself.
    return Folder ? QDir().rmdir(Path) : QFile::remove(Path);
}

TRemoveEntry &RemoveEntry()
{
    static TRemoveEntry remove = DefaultRemove;
    return remove;
}

// What one DeleteDirTree call counts and where it stops.
struct TDeleteRun
{
    QSet<QString> Mounts;   // mount points inside the tree (canonical paths)
    QStringList *Kept;      // receives them as they are met
    unsigned &Dirs;
    unsigned &Files;
    unsigned &Errors;
};

// Deletes what lies in Folder (and Folder itself when RemoveSelf); true
// when everything went.
bool DeleteTree(const QString &Folder, bool RemoveSelf, TDeleteRun &Run)
{
    unsigned &Dirs = Run.Dirs;
    unsigned &Files = Run.Files;
    unsigned &Errors = Run.Errors;
    // Another file system mounted inside the tree is never entered (as
    // "rm --one-file-system"): it stays, and so does every folder above it.
    if (Run.Mounts.contains(Folder)) {
        ++Errors;
        if (Run.Kept)
            Run.Kept->append(Folder);
        return false;
    }
    // The folder goes, so it is made writable for its entries to go first.
    if (RemoveSelf)
        platform::setWinFileAttributes(Folder, 0, false);
    const QFileInfoList entries =
        QDir(Folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                   QDir::Name);
    bool complete = true;
    // Folders first, then files; a link to a folder is a file here.
    for (const QFileInfo &e : entries) {
        if (e.isDir() && !e.isSymLink() && !DeleteTree(e.filePath(), true, Run))
            complete = false;
    }
    for (const QFileInfo &e : entries) {
        if (e.isDir() && !e.isSymLink())
            continue;
        if (!e.isSymLink())
            platform::setWinFileAttributes(e.filePath(), platform::FILE_ATTRIBUTE_ARCHIVE, false);
        if (RemoveEntry()(e.filePath(), false)) {
            ++Files;
        } else {
            ++Errors;
            complete = false;
        }
    }
    if (!complete || !RemoveSelf)
        return complete;
    if (RemoveEntry()(Folder, true)) {
        ++Dirs;
        return true;
    }
    ++Errors;
    return false;
}

} // namespace

TRemoveEntry SetRemoveEntry(TRemoveEntry Remove)
{
    TRemoveEntry previous = RemoveEntry();
    RemoveEntry() = Remove ? std::move(Remove) : TRemoveEntry(DefaultRemove);
    return previous;
}

bool DeleteDirTree(const QString &Base, const QString &SubDir, bool DeleteBase, unsigned &Dirs, unsigned &Files,
                   unsigned &Errors, QStringList *OtherFileSystems)
{
    const QString folder = SubDir.isEmpty() ? Base : JoinPath(Base, SubDir);
    const unsigned errorsBefore = Errors;
    if (IsProtectedFolder(folder)) {
        ++Errors;
        return false;
    }
    const QFileInfo fi(folder);
    if (fi.isSymLink()) {
        // A link named as the folder: only the link goes, never its target.
        if (!(DeleteBase || !SubDir.isEmpty()))
            return true;
        if (RemoveEntry()(folder, false))
            ++Files;
        else
            ++Errors;
        return Errors == errorsBefore;
    }
    if (!fi.isDir())
        return true;
    // The tree is walked by its real path, the form in which the mount
    // points are listed; links inside it are never followed.
    const QString real = fi.canonicalFilePath();
    TDeleteRun run{{}, OtherFileSystems, Dirs, Files, Errors};
    for (const platform::VolumeInfo &v : platform::mountedVolumes()) {
        if (v.mountPoint != real && IsSubDir(real, v.mountPoint))
            run.Mounts.insert(v.mountPoint);
    }
    DeleteTree(real, DeleteBase || !SubDir.isEmpty(), run);
    return Errors == errorsBefore;
}
