/*
 * Turns a TBackupTaskSettings into ini-style task files and reads part of it back. SaveBackupTask
 * and SaveRestoreTask wrap the two writers and turn a platform exception into false plus a
 * message. Both writers open the file without clearing it, set their keys one after another and
 * end with Save, so a key that is not written or deleted here survives from the earlier file.
 * Loading covers fewer keys than saving, so a loaded struct still needs its folders, exclusions
 * and log folder from the caller. The profile map and the format detection work directly on a
 * backup folder and share no state with the tasks.
 */
#include "mailkeep/MkTaskFiles.h"

#include "filetools/Crypt.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/IniFileUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgInfo.h"
#include "foundation/StringUtils.h"
#include "foundation/Translation.h"
#include "platform/Exceptions.h"
#include "product/VolumePaths.h"

#include <QFileInfo>

namespace mailkeep {

// A const array at namespace scope has internal linkage by default; the extern declaration in the
// header is what makes this one and FixedDirMasks visible to other units.
const char NoCompTypes[] =
    "7z,ace,arc,arj,bz2,cab,docx,epub,gif,gz,gze,jpeg,jpg,lha,lzh,mp3,mp4,mpg,odg,odp,ods,odt,otp,ots,ott,"
    "pdf,png,pptx,rar,webm,webp,xlsm,xlsx,xpi,zip,zipx";
// "calendar-data" is masked here because the calendar has its own folder section, Dir001, which
// can be switched on and off separately. Without this mask the main section Dir000 would cover it
// whatever that switch says.
const char FixedDirMasks[] = "*cache*,log*,crash*,calendar-data,backup,datareporting";

namespace {

const QString Global = QStringLiteral("Global");
const QString Mail = QStringLiteral("Mail");
const QString Restore = QStringLiteral("Restore");
const QString DirFilter = QStringLiteral("DirFilter");
const QString Dir000 = QStringLiteral("Dir000");
const QString Dir001 = QStringLiteral("Dir001");

QString L(const char *text)
{
    return QString::fromLatin1(text);
}

// Plain concatenation, so LogDir must already end with a delimiter: "D:\logs\" gives
// "D:\logs\%taskname%.log", and an empty LogDir gives just "%taskname%.log". The placeholder is
// stored unexpanded in the task.
QString LogName(const QString &LogDir)
{
    return LogDir + L("%taskname%") + u'.' + L("log");
}

// Removes repeated delimiters at the end as well, but stops at one character, so a path that is
// nothing but a delimiter does not become empty.
QString WithoutTrailingDelimiter(const QString &Path)
{
    QString result = Path;
    while (result.size() > 1 && result.endsWith(PathDelim))
        result.chop(1);
    return result;
}

QString SaveErrorText(const QString &FileName)
{
    return TryFormat(_("Error saving task \"%s\"!"), {FileName});
}

// Keys of a folder section that both folder sections share, in their order
// after Source (Filter only in the first).
void WriteDirSection(TUnicodeIniFile &Ini, const QString &Section, bool Enabled, const QString &Source,
                     int FilterMode, const QString *Filter, const QString &Exclude, const QString &Masks)
{
    // Source is written exactly as passed, so the caller settles the form of the path. A null
    // Filter leaves out the Filter key altogether, which differs from writing it empty: a value
    // already in the file then stays.
    Ini.WriteBool(Section, L("Enabled"), Enabled);
    Ini.WriteString(Section, L("Source"), Source);
    Ini.WriteString(Section, L("Volume"), QString());
    Ini.WriteInteger(Section, L("Regular"), 0);
    Ini.WriteInteger(Section, L("FilterMode"), FilterMode);
    if (Filter)
        Ini.WriteString(Section, L("Filter"), *Filter);
    Ini.WriteInteger(Section, L("ExtRegular"), 0);
    Ini.WriteInteger(Section, L("ExtFilterMode"), 0);
    Ini.WriteString(Section, L("ExtFilter"), L("*"));
    Ini.WriteInteger(Section, L("Attributes"), 0);
    Ini.WriteInteger(Section, L("SyncCount"), 0);
    Ini.WriteInteger(Section, L("BackupMode"), 1);
    Ini.WriteString(Section, L("Exclude"), Exclude);
    Ini.WriteString(Section, L("DirFilter"), Masks);
    Ini.WriteInteger(Section, L("IncludeDirs"), 0);
    Ini.WriteInteger(Section, L("SubCount"), 0);
}

// Takes S by non-const reference because an empty TaskNote is filled in here. That default stays
// in S even if the later Save fails. Errors leave as exceptions and are caught in SaveBackupTask.
void WriteBackupTask(const QString &FileName, bool Unattended, TBackupTaskSettings &S)
{
    auto ini = TUnicodeIniFile::CreateForWrite(FileName, false);
    ini.WriteProgramInfo(L("Program"), L("Karvel"));
    ini.WriteProgramInfo(L("Version"), ProgVersionInfo.Comments);

    ini.WriteInteger(Global, L("FtpBackup"), 0);
    // The command line's destination counts only in an unattended run and only when given;
    // otherwise the one entered in the window is stored, placeholders included.
    ini.WriteString(Global, L("Destination"), Unattended && !S.BuDir.isEmpty() ? S.BuDir : S.DestDir);
    if (S.TaskNote.isEmpty())
        S.TaskNote = u'#' + _("Thunderbird mail backup") + u'#';
    ini.WriteString(Global, L("Note"), S.TaskNote);
    ini.WriteString(Global, L("DriveId"), S.DriveId);
    ini.WriteInteger(Global, L("SendMail"), int(S.MailMode));

    WriteMailData(ini, Mail, S.MailData);

    ini.WriteInteger(Global, L("DeleteFile"), 0);
    ini.WriteInteger(Global, L("DeleteDirs"), 0);
    ini.WriteInteger(Global, L("Verify"), 0);
    ini.WriteInteger(Global, L("UseVss"), 0);
    ini.WriteBool(Global, L("Compress"), !S.NoCompression);
    ini.WriteInteger(Global, L("CompressAsZip"), 1);
    ini.WriteString(Global, L("NoCompTypes"), L(NoCompTypes));
    // CryptMode is kept in S while encryption is switched off, but the task then gets 0, which
    // LoadTaskSettings reads back as not encrypted.
    ini.WriteInteger(Global, L("Encrypt"), S.EncryptFiles ? S.CryptMode : 0);
    ini.WriteBool(Global, L("FixPassword"), S.FixPassword);
    ini.WriteString(Global, L("Password"),
                    ScramblePassword(S.CryptPwd));
    // LogMode is already in the file's numbering and is written as it is, with -1 meaning not
    // given. LogIndex counts from 0, so short is stored as 1 and long as 2; LoadTaskSettings
    // subtracts the 1 again.
    ini.WriteInteger(Global, L("LogFile"), Unattended && S.LogMode >= 0 ? S.LogMode : S.LogIndex + 1);
    ini.WriteString(Global, L("LogName"), LogName(S.LogDir));
    ini.WriteInteger(Global, L("Timespan"), 2);
    ini.WriteInteger(Global, L("IgnoreDst"), 1);
    for (const char *key : {"AllowJunctions", "FollowJunctions", "ScanDirectories", "NoWriteCache", "TimestampFile",
                            "SkipUnavailDir", "DestMode"})
        ini.WriteInteger(Global, L(key), 0);
    ini.WriteInteger(Global, L("SyncMode"), S.SyncMode);
    ini.WriteBool(Global, L("UseRecycler"), S.UseRecycler);
    ini.WriteInteger(Global, L("CopySummary"), 0);
    ini.WriteInteger(Global, L("CopyPermissions"), 0);
    ini.WriteInteger(Global, L("CreationTime"), 1);
    ini.WriteInteger(Global, L("EmptyDirs"), 1);
    for (const char *key : {"ClearDest", "ArchBit", "UseArch", "OnlyArch"})
        ini.WriteInteger(Global, L(key), 0);

    // Every item of the mask list is a key, an empty one included.
    const QString masks = GetDirMasks(S.ExcludedDirs);
    QString rest = masks;
    int count = 0;
    do {
        const QString mask = ReadNextItem(rest, u',');
        // Three digits with leading zeros: the six fixed masks become Mask000 to Mask005, and
        // ExcludedDirs "news,old" would add Mask006 and Mask007.
        ini.WriteString(DirFilter, L("Mask") + QString::number(count).rightJustified(3, u'0'), mask);
        ++count;
    } while (!rest.isEmpty());
    // The file is not cleared, so after the list gets shorter old Mask keys remain above the new
    // ones. Count is what marks where the current list ends.
    ini.WriteInteger(DirFilter, L("Count"), count);

    ini.WriteInteger(Global, L("DirCount"), 2);

    // ExcludedFiles is a comma list in the settings, but the Filter key separates its items with a
    // bar: "a.dat,b.dat" is stored as "a.dat|b.dat". ExcludedTypes goes into Exclude with its
    // commas unchanged.
    const QString filter = ReplaceChar(S.ExcludedFiles, u',', u'|');
    WriteDirSection(ini, Dir000, true, WithoutTrailingDelimiter(S.MailDir), 2, &filter, S.ExcludedTypes, masks);
    // Stripping and then adding the delimiter leaves exactly one before "calendar-data", whether
    // or not MailDir came with its own. This section is written even when the calendar is left
    // out; just its Enabled key changes.
    WriteDirSection(ini, Dir001, S.IncludeCalendar, AddPathDelimiter(WithoutTrailingDelimiter(S.MailDir)) + L("calendar-data"),
                    0, nullptr, QString(), L("backup"));
    ini.Save();
}

// Takes just the log choice, the log folder and the drive id from S; source, target and the other
// choices come as arguments. A log mode from the command line has no effect here, unlike in the
// backup task.
void WriteRestoreTask(const QString &ReTaskName, const QString &Source, const QString &DestDir, int UnCompress,
                      bool ClearDest, const TBackupTaskSettings &S)
{
    auto ini = TUnicodeIniFile::CreateForWrite(ReTaskName, false);
    ini.EraseSection(Global);
    ini.WriteProgramInfo(L("Program"), L("Karvel"));
    ini.WriteProgramInfo(L("Version"), ProgVersionInfo.Comments);

    ini.WriteString(Restore, L("Source"), Source);
    ini.WriteString(Restore, L("DestDir"), DestDir);
    for (const char *key : {"Origin", "Overwrite", "RestoreMode"})
        ini.WriteInteger(Restore, L(key), 0);
    ini.WriteBool(Restore, L("ClearDest"), ClearDest);
    ini.WriteInteger(Restore, L("LogFile"), S.LogIndex + 1);
    ini.WriteString(Restore, L("LogName"), LogName(S.LogDir));
    ini.WriteInteger(Restore, L("CreationTime"), 1);
    for (const char *key : {"CopyPermissions", "AllowJunctions", "CopySummary", "EmptyDirs"})
        ini.WriteInteger(Restore, L(key), 0);
    ini.WriteInteger(Restore, L("UnCompress"), UnCompress);
    ini.WriteInteger(Restore, L("NoDecrypt"), 0);
    ini.WriteString(Restore, L("Password"), QString());
    ini.WriteInteger(Restore, L("SecurityCopies"), 0);
    ini.WriteInteger(Restore, L("BakSecMode"), 0);
    ini.WriteInteger(Restore, L("BakDirs"), 1);
    ini.WriteInteger(Restore, L("BakFiles"), 1);
    ini.WriteString(Restore, L("BakPrefix"), L("~"));
    ini.WriteString(Restore, L("BakSuffix"), L("bak"));
    ini.WriteInteger(Restore, L("SyncSecMode"), 0);
    ini.WriteInteger(Restore, L("SyncDirs"), 1);
    ini.WriteInteger(Restore, L("SyncFiles"), 1);
    ini.WriteString(Restore, L("SyncPrefix"), L("_"));
    ini.WriteString(Restore, L("SyncSuffix"), L("sync"));
    // Needed because the file is opened with its old content: a DirPrefix left from an earlier
    // restore task would otherwise stay in force.
    ini.DeleteKey(Restore, L("DirPrefix"));
    ini.WriteString(Restore, L("DriveId"), S.DriveId);
    ini.WriteInteger(Restore, L("Timespan"), 2);
    ini.WriteInteger(Restore, L("IgnoreDst"), 1);
    ini.WriteInteger(Restore, L("FtpBackup"), 0);
    ini.Save();
}

} // namespace

QString GetTaskFileName(const QString &JobDir, const QString &Profile)
{
    return ChangeExt(AddPathDelimiter(JobDir) + L("mk-") + ReplaceInvalidChars(Profile, u'_'), L("buj"));
}

QString GetDirMasks(const QString &ExcludedDirs)
{
    QString masks = L(FixedDirMasks);
    // The comma is added only together with ExcludedDirs, so an empty setting does not leave an
    // empty last item in the list.
    if (!ExcludedDirs.isEmpty())
        masks += u',' + ExcludedDirs;
    return masks;
}

bool SaveBackupTask(const QString &FileName, bool Unattended, TBackupTaskSettings &Settings, QString &ErrorMsg)
{
    try {
        WriteBackupTask(FileName, Unattended, Settings);
    } catch (const platform::Exception &) {
        ErrorMsg = SaveErrorText(FileName);
        return false;
    }
    // Reached only after a successful Save, so a failed attempt leaves Changed as it was and the
    // settings still count as unsaved.
    Settings.Changed = false;
    return true;
}

bool SaveRestoreTask(const QString &ReTaskName, const QString &Source, const QString &DestDir, int UnCompress,
                     bool ClearDest, const TBackupTaskSettings &Settings, QString &ErrorMsg)
{
    try {
        WriteRestoreTask(ReTaskName, Source, DestDir, UnCompress, ClearDest, Settings);
    } catch (const platform::Exception &) {
        ErrorMsg = SaveErrorText(ReTaskName);
        return false;
    }
    return true;
}

// Unlike the save routines it catches nothing, so callers must expect an exception. The file is
// opened before the first assignment, so a failure to open it leaves Settings untouched.
bool LoadTaskSettings(const QString &FileName, TBackupTaskSettings &Settings)
{
    if (!QFileInfo(FileName).isFile())
        return false;
    const auto ini = TUnicodeIniFile::CreateForRead(FileName);
    TBackupTaskSettings &S = Settings;
    S.TaskNote = ReplaceChar(ini.ReadString(Global, L("Note"), QString()), u'#', u'"');
    S.DriveId = ini.ReadString(Global, L("DriveId"), GetDefDriveId());
    S.BackupCount = ini.ReadInteger(Global, L("BackupCount"), 1);
    S.NoCompression = !ini.ReadBool(Global, L("Compress"), true);
    ReadMailData(ini, Mail, S.MailData);
    // A send mode outside the enumeration, or mail without a server or
    // recipients, means no mail.
    const int sendMail = ini.ReadInteger(Global, L("SendMail"), 0);
    S.MailMode = sendMail >= mmNone && sendMail <= mmError ? TMailMode(sendMail) : mmNone;
    // This overrides a valid send mode too: a task with SendMail set but no recipients loads as
    // mmNone, and the next save then stores that.
    if (S.MailData.SMTP.isEmpty() || S.MailData.Recipients.isEmpty())
        S.MailMode = mmNone;
    S.CryptMode = ini.ReadInteger(Global, L("Encrypt"), 0);
    S.EncryptFiles = S.CryptMode > 0;
    // The password flag depends on EncryptFiles, so it must be read after it; a FixPassword left
    // in a task without encryption is dropped. The password itself is read either way.
    S.FixPassword = S.EncryptFiles && ini.ReadBool(Global, L("FixPassword"), false);
    S.CryptPwd = UnscramblePassword(ini.ReadString(Global, L("Password"), QString()));
    const int logIndex = ini.ReadInteger(Global, L("LogFile"), 1) - 1;
    // Values other than short and long fall back to short: LogFile 2 gives 1, while 0 (which
    // becomes -1) and 5 both give 0.
    S.LogIndex = logIndex == 0 || logIndex == 1 ? logIndex : 0;
    S.SyncMode = ini.ReadInteger(Global, L("SyncMode"), 0);
    // Follows SyncMode in the same way: without synchronizing, the recycler flag loads as false
    // whatever the file says.
    S.UseRecycler = S.SyncMode != 0 && ini.ReadBool(Global, L("UseRecycler"), false);
    S.Changed = false;
    return true;
}

bool WriteProfileInfo(const QString &Dir, const QString &MailProfile, const QString &MailDir, QString &ErrorMsg)
{
    try {
        // Opened without clearing, so the entries of other profiles backed up to the same folder
        // are kept.
        auto ini = TUnicodeIniFile::CreateForWrite(AddPathDelimiter(Dir) + L("bu-profiles.ini"), false);
        ini.WriteString(MailProfile, L("Path"), MailDir);
        ini.Save();
    } catch (const platform::Exception &e) {
        ErrorMsg = e.message();
        return false;
    }
    return true;
}

// An open or read error is turned into an empty result, so callers cannot tell a missing map from
// a profile that is not listed in it.
QString ReadProfilePath(const QString &FileName, const QString &Profile)
{
    try {
        return TUnicodeIniFile::CreateForRead(FileName).ReadString(Profile, L("Path"), QString());
    } catch (const platform::Exception &) {
        return QString();
    }
}

// The order of the tests decides for folders with mixed content: with both "prefs.js.zip" and a
// plain "prefs.js" present the result is 3, not 0. A directory of that name does not count.
int DetectBackupFormat(const QString &Dir)
{
    const QString base = AddPathDelimiter(Dir) + L("prefs.js");
    const auto exists = [&base](const char *suffix) { return QFileInfo(base + L(suffix)).isFile(); };
    if (exists(".zip"))
        return 3;
    if (exists(".gz") || exists(".gze"))
        return 1;
    if (exists(""))
        return 0;
    return -1;
}

} // namespace mailkeep
