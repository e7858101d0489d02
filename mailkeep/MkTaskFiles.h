#pragma once
// The task files Mailkeep hands to the main backup program Karvel: the
// backup task (".buj") of the current mail profile and its restore task
// (".rsj"), the profile map "bu-profiles.ini" left in every backup folder,
// and the storage form of backed-up mail data in a folder.
//
// Karvel reads these files, so their keys, values and order are fixed. A
// backup task is opened without clearing it: keys Mailkeep does not write
// (for example those the user set in Karvel's own task editor) stay as they
// are, keys Mailkeep writes are overwritten on every save.
//
// The routines work on TBackupTaskSettings, the part of the main window's
// state that a backup task mirrors; the window keeps it and shows it in its
// controls. Failures come back as the message to show; the window shows it.

#include "mail/MailData.h"

#include <QByteArray>
#include <QString>

namespace mailkeep {

struct TBackupTaskSettings
{
    QString TaskNote;          // [Global] Note
    QString DriveId;           // [Global] DriveId: pattern with "?" for the drive
    int BackupCount = 0;       // [Global] BackupCount (only read)
    bool NoCompression = false;  // "No compression": [Global] Compress inverted
    TMailData MailData;        // section [Mail]
    TMailMode MailMode = mmNone;  // [Global] SendMail
    bool EncryptFiles = false; // "Encrypt files"
    int CryptMode = 0;         // [Global] Encrypt when EncryptFiles
    bool FixPassword = false;  // "Use fixed password" (usable only with EncryptFiles)
    QByteArray CryptPwd;       // fixed task password (UTF-8), plain in memory
    int LogIndex = 0;          // "Log file": 0 short, 1 long
    int SyncMode = 0;          // "Synchronize backup directory": 0 or 1
    bool UseRecycler = false;  // "Use Recycle Bin" (usable only when synchronizing)
    bool IncludeCalendar = true;  // "Include calendar data": [Dir001] Enabled
    QString ExcludedFiles;     // comma lists
    QString ExcludedTypes;
    QString ExcludedDirs;
    QString MailDir;           // the profile's mail folder
    QString DestDir;           // destination as entered (placeholders unexpanded)
    QString BuDir;             // destination from the command line
    QString LogDir;            // log folder from the command line (with trailing delimiter)
    int LogMode = -1;          // log mode from the command line, -1 none
    bool Changed = false;      // settings not yet saved into the task
};

// The fixed file types that Karvel does not compress.
extern const char NoCompTypes[];
// The fixed folder masks that are never backed up.
extern const char FixedDirMasks[];

// AddPathDelimiter(JobDir) + "mk-" + Profile (characters not allowed in a
// file name replaced by "_") with the extension "buj". The extension
// replaces what follows the last dot, so "my.mail" gives "mk-my.buj"; the
// restore task is the same name with the extension "rsj".
QString GetTaskFileName(const QString &JobDir, const QString &Profile);

// The folder masks of [DirFilter] and [Dir000] DirFilter: the fixed masks,
// then ExcludedDirs when not empty.
QString GetDirMasks(const QString &ExcludedDirs);

// Writes the backup task FileName from Settings (an empty TaskNote first
// becomes "#Thunderbird mail backup#", translated). In an unattended run a
// destination and a log mode from the command line replace the window's.
// The version text written is ProgVersionInfo.Comments. On success
// Changed := false and true is returned; otherwise false with ErrorMsg =
// "Error saving task "<FileName>"!".
bool SaveBackupTask(const QString &FileName, bool Unattended, TBackupTaskSettings &Settings, QString &ErrorMsg);

// Writes the restore task ReTaskName ([Global] is erased, so the file never
// carries backup settings). False with ErrorMsg as above on failure.
bool SaveRestoreTask(const QString &ReTaskName, const QString &Source, const QString &DestDir, int UnCompress,
                     bool ClearDest, const TBackupTaskSettings &Settings, QString &ErrorMsg);

// Reads the task settings of the backup task FileName into Settings; false,
// with nothing changed, when the file does not exist. A task without a
// drive id gets the language's default pattern (GetDefDriveId). The destination, the log keys,
// the folder sections and the calendar flag are program settings and are
// not read. Raises the platform's EFOpenError when the file cannot be read.
bool LoadTaskSettings(const QString &FileName, TBackupTaskSettings &Settings);

// Records in the profile map AddPathDelimiter(Dir) + "bu-profiles.ini" that
// the profile MailProfile was backed up from MailDir ([MailProfile] Path);
// other sections stay. False with the write error's message on failure.
bool WriteProfileInfo(const QString &Dir, const QString &MailProfile, const QString &MailDir, QString &ErrorMsg);

// [Profile] Path of the profile map FileName; empty when missing or unreadable.
QString ReadProfilePath(const QString &FileName, const QString &Profile);

// The form in which a folder holds backed-up mail data, judged by the mail
// client's "prefs.js": 3 every file zipped ("prefs.js.zip"), 1 gzip
// ("prefs.js.gz" or ".gze"), 0 plain copies, -1 no mail data. The first
// form found wins.
int DetectBackupFormat(const QString &Dir);

} // namespace mailkeep
