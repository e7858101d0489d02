#pragma once
// What the folder browser needs of the file system: the folder model of its
// tree (folders, with the label of a volume beside its mount point), the
// roots of its four root buttons, the free-space line of a folder's drive,
// and the recursive delete of a folder tree.
//
// The "drive" of a folder is the mount point it lies on (platform/Volumes);
// the computer is the whole file system from "/"; the network root is the
// folder that holds the network mounts.

#include <QFileSystemModel>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>

// The folder model of the tree: a mount point that has a label shows it
// behind its name, "name (label)".
class TShellFolderModel : public QFileSystemModel
{
    Q_OBJECT
public:
    explicit TShellFolderModel(QObject *parent = nullptr);

    // Reads the mount points and their labels again.
    void UpdateVolumes();
    // Lists Path again (changes that the file system did not announce).
    void RefreshFolder(const QString &Path);

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QHash<QString, QString> m_labels;   // mount point -> label
};

// The roots of the tree.
enum TShellRoot { srComputer, srDesktop, srDocuments, srNetwork };

// The folder a root shows: "/" for the computer, the desktop and documents
// folders, and the folder that holds all network mounts (the parent of a
// single one); empty when the root has no folder (no network mounts).
QString ShellRootPath(TShellRoot Root);

// True when Path lies on a network mount (the browser then opens it below
// the network root).
bool IsNetworkPath(const QString &Path);

// The free and total space of the drive that holds Path: SizeToStr of the
// free bytes, " free of ", SizeToStr of the total; empty when they cannot
// be read.
QString FreeSpaceHint(const QString &Path);

// Folders that are never deleted as a whole: the root folder, the home
// folder and every folder that holds the home folder (symbolic links
// resolved).
bool IsProtectedFolder(const QString &Path);

// How DeleteDirTree removes one file, symbolic link or empty folder (true:
// removed). Tests replace it to make a removal fail; null restores the
// default. Returns the previous one.
using TRemoveEntry = std::function<bool(const QString &Path, bool Folder)>;
TRemoveEntry SetRemoveEntry(TRemoveEntry Remove);

// Deletes the folder Base (or Base + "/" + SubDir when SubDir is not empty)
// with everything below it; with DeleteBase (or a SubDir) the folder
// itself goes too. A symbolic link is removed itself and never followed,
// so nothing outside the tree is touched. Read-only files are made
// writable first. A folder is removed only when everything in it was, so
// each failure counts once in Errors. Removed folders count in Dirs, removed
// files and links in Files. A protected folder (IsProtectedFolder) is
// refused as one error without touching anything; a folder that does not
// exist gives nothing. Another file system mounted inside the tree is not
// entered: it counts as one error, stays with the folders above it, and is
// added to OtherFileSystems when given. True when no error occurred.
bool DeleteDirTree(const QString &Base, const QString &SubDir, bool DeleteBase, unsigned &Dirs, unsigned &Files,
                   unsigned &Errors, QStringList *OtherFileSystems = nullptr);
