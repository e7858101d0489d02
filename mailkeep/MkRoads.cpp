// The restore and move roads of TMailkeepRun.

#include "mailkeep/MkRun.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgInfo.h"
#include "product/KvUtils.h"
#include "foundation/StringUtils.h"
#include "foundation/Translation.h"
#include "platform/Exceptions.h"
#include "platform/FileOperations.h"
#include "product/PlaceHolders.h"
#include "product/VolumePaths.h"
#include "ui/MsgDialogs.h"
#include "ui/SelectDialog.h"

#include <QDir>
#include <QFileInfo>

namespace mailkeep {

namespace {

// Hidden and system entries are listed as well, so a folder that holds nothing but a hidden file
// counts as not empty. Both roads rely on this before they treat a chosen folder as free to fill.
bool DirIsEmpty(const QString &Dir)
{
    return QDir(Dir).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Strips trailing delimiters so that two spellings of one folder compare equal as strings. The
// size test leaves one character standing, so a path made only of delimiters keeps one instead of
// becoming empty.
QString NoDelimiter(const QString &Dir)
{
    QString d = Dir;
    while (d.size() > 1 && d.endsWith(PathDelim))
        d.chop(1);
    return d;
}

} // namespace

QString WindowCaption()
{
    return _("Backup and restore Thunderbird mail data");
}

// The result packs two answers: a negative value means the question was dismissed, the low byte is
// the index of the chosen button, and 256 is added when the option box is ticked. PreSelection is
// given in the same form.
int TMailkeepRun::Select(const QString &Title, const QString &Text, const QStringList &Buttons,
                         const QString &Option, int PreSelection)
{
    return GetSelectDialog()->Execute(DialogPos, Title, Text, mtConfirmation, TFontStyles(), Buttons, Option, 0,
                                      PreSelection);
}

// Asks once and tests once more; it does not loop. A dismissed question returns false without a
// further message, while a client that is still running after "Continue" is reported with the
// Aborted text.
bool TMailkeepRun::WaitForMailClient(const QString &Dir, const QString &Action, const QString &Aborted)
{
    if (!IsMailClientRunning(Dir))
        return true;
    // Titled with the main window's caption, as the other questions of the roads.
    if (Select(WindowCaption(), _("Please close the running Thunderbird application\r\nand then click \"Continue\" ") + Action,
               {_("Continue")}, QString(), 0) < 0)
        return false;
    if (!IsMailClientRunning(Dir))
        return true;
    ShowError(_("Thunderbird is still running - ") + Aborted);
    return false;
}

// Dir is both the starting folder and the result. It gets a trailing delimiter on success, and
// true is returned only for a folder in which DetectBackupFormat recognised a backup.
bool TMailkeepRun::SelectRestoreDir(QString &Dir)
{
    for (;;) {
        QString dir = Dir;
        if (!BrowseFolder(_("Select directory from which to restore files"), Dir, dir))
            return false;
        if (DetectBackupFormat(dir) >= 0) {
            Dir = AddPathDelimiter(dir);
            return true;
        }
        ShowError(TryFormat(_("No Thunderbird data found in \"%s\"!"), {dir}));
        // The rejected folder becomes the next starting point, so the user goes on browsing from
        // there.
        Dir = dir;
    }
}

// Settles three things before the backup program is run: the source S with its format F, the
// target T, and whether T is to be cleared. False means that the road ended before the program was
// called; true says nothing about the program's result, which ExecuteBackupProgram reports itself.
bool TMailkeepRun::RestoreMailData(const QString &Dir)
{
    // Has to come first: it refreshes MailDir, which is the default target and also the folder
    // whose volume label ExpandDestination may need.
    if (!UpdateMailDir())
        return false;
    const QString expanded = ExpandDestination(Dir);
    const QString B = AddPathDelimiter(expanded);
    const QString M = B + QStringLiteral("bu-profiles.ini");
    QString T = MailDir;
    QString S;
    const QString display = ProfileList->GetProfileName(MailProfile);
    bool manual = false;
    if (QFileInfo::exists(M)) {
        // P is the profile path noted in the backup's own information file. It can differ from
        // today's MailDir when the profile has been moved since.
        const QString P = ReadProfilePath(M, MailProfile);
        if (P.isEmpty()) {
            if (!Confirm(TryFormat(_("No matching profile found for \"%s\" in the backup!\r\n"
                                     "Select a backup directory manually?"),
                                   {display})))
                return false;
            manual = true;
        } else {
            if (!IsSameDir(P, T) &&
                !Confirm(TryFormat(_("Thunderbird configuration was changed since last backup!\r\n"
                                     "Restore data of profile \"%s\" anyway?"),
                                   {display})))
                return false;
            // The data were backed up from P, so they lie below P's path in
            // the backup, wherever the profile lives now.
            S = B + MakeDriveId(Task.DriveId, P);
            if (!QFileInfo(S).isDir()) {
                if (!Confirm(TryFormat(_("Could not find backup directory \"%s\"!\r\nRestore from another directory?"),
                                       {S})))
                    return false;
                manual = true;
            }
        }
    } else {
        if (!Confirm(_("Could not find backup information for selected profile!\r\nSelect backup directory manually?")))
            return false;
        manual = true;
    }
    int F = -1;
    if (!manual) {
        // A negative format means that no backup was recognised in S.
        F = DetectBackupFormat(S);
        if (F < 0) {
            // Restoring a form that is not there with "Clear mail profile"
            // ticked would wipe the profile and restore nothing.
            ShowError(TryFormat(_("No Thunderbird data found in \"%s\"!"), {S}));
            manual = true;
        }
    }
    if (manual) {
        // S is still empty when the information file is missing or does not list the profile; the
        // search for a starting folder then begins at M.
        QString start = GetExistingDir(S.isEmpty() ? M : S, StripPlaceholderDirs(Dir));
        if (!SelectRestoreDir(start))
            return false;
        S = start;
        // Cannot be negative here, because SelectRestoreDir accepts a folder only after the same
        // test.
        F = DetectBackupFormat(S);
    }
    if (!QFileInfo(T).isDir() && !QDir().mkpath(T)) {
        ShowError(TryFormat(_("Could not create directory:\r\n\"%s\""), {T}));
        return false;
    }

    const QString title = _("Restore mail data from: ") + expanded;
    const QStringList buttons = {_("Other directory"), _("Continue")};
    // Button 1, "Continue", and the ticked option are preselected. An answer of 257 is 1 + 256:
    // restore into the profile folder and clear it first. An answer of 256 is button 0 with the
    // tick: choose another directory.
    int r = Select(title,
                   TryFormat(_("Restoring mail data to \"%s\"\r\nwill overwrite all existing mails of profile \"%s\"!"),
                             {T, display}),
                   buttons, _("Clear mail profile completely prior to restoring"), 1 + 256);
    if (r < 0)
        return false;
    bool clear = (r & 256) != 0;
    // 1 restores into the profile's own folder, 2 into another folder the user accepted, and 0
    // means that no other folder has been accepted yet.
    int kind = 1;
    if ((r & 0xFF) == 0) {
        kind = 0;
        for (;;) {
            QString dir = T;
            if (!BrowseFolder(_("Select directory to which to restore files"), UserPath, dir))
                break;
            T = dir;
            if (DirIsEmpty(T)) {
                kind = 2;
                break;
            }
            // Button 0 goes round the loop again with T as the folder shown first, and button 1
            // accepts T although it holds files. The tick from this question replaces the earlier
            // one, since it now concerns a different folder.
            r = Select(title, TryFormat(_("The selected directory \"%s\" is not empty!"), {T}), buttons,
                       _("Clear directory completely prior to restoring?"), 0 + 256);
            if (r < 0)
                break;
            clear = (r & 256) != 0;
            if ((r & 0xFF) == 1) {
                kind = 2;
                break;
            }
        }
        // Reached with 0 when the folder dialog or the question was dismissed; nothing has been
        // written to the task file by then.
        if (kind == 0)
            return false;
    }
    QString error;
    // ReTaskName is set by SetProfile, so a profile must have been selected before. The file has
    // to be complete before the program is started with its name.
    if (!SaveRestoreTask(ReTaskName, S, T, F, clear, Task, error)) {
        ShowError(error);
        return false;
    }
    if (!WaitForMailClient(T, _("to start the restore!"), _("restore aborted!")))
        return false;
    const QString cmdLine = QuoteIfNeeded(KvPath, QStringLiteral(" ")) + QLatin1Char(' ') +
                            QuoteIfNeeded(ReTaskName, QStringLiteral(" ")) + MakeOption(QStringLiteral("hide")) +
                            MakeOptionValue(QStringLiteral("prompt"), QStringLiteral("wait")) +
                            MakeOption(QStringLiteral("restore"));
    const int result = ExecuteBackupProgram(cmdLine);
    // Redirecting the profile to a folder the restore did not fill would
    // leave the user with an empty profile.
    if (kind == 2 && result == 0 && Confirm(_("Adjust Thunderbird profile?"))) {
        try {
            // The fields below change only after this call has returned. If it throws, MailDir and
            // Task still name the old folder.
            MailDirDisplay = ProfileList->AdjustUserProfiles(MkApp, T, MailProfile);
            MailDir = NoDelimiter(T);
            Task.MailDir = MailDir;
            Task.Changed = true;
        } catch (const platform::Exception &e) {
            ShowError(e.message());
        }
    }
    return true;
}

// Works in stages that can be undone: choose and check the target, bring the data there, rewrite
// the profile entry and read it back, and only then delete a copied source and change MailDir and
// Task.
bool TMailkeepRun::MoveMailData()
{
    if (!Confirm(_("Move mail data of the selected profile to a different location?")))
        return false;
    if (!WaitForMailClient(MailDir, _("to move mail data!"), _("cannot move mail data!")))
        return false;
    const QString source = NoDelimiter(MailDir);
    // Proposes "Mail" below the user folder. If the profile already lies there, the user folder
    // itself is proposed, as source and target must differ.
    QString N = UserPath + QStringLiteral("Mail");
    if (N.compare(source, Qt::CaseInsensitive) == 0)
        N = UserPath;
    // Kept apart from N, which the fallback and the dialog may change, so that the clean-up below
    // still knows which folder was created here.
    const QString proposed = N;
    const bool existed = QFileInfo::exists(N);
    if (!existed && !QDir().mkpath(N))
        N = UserPath;
    // Removes the proposal only if it did not exist before. rmdir fails on a folder with contents,
    // so nothing the user put there meanwhile is lost.
    auto dropProposal = [&] {
        if (!existed)
            QDir().rmdir(proposed);
    };
    if (!BrowseFolder(_("Select new mail folder"), MkApp + QStringLiteral("Profiles"), N)) {
        dropProposal();
        return false;
    }
    // The proposal stays when the user picked it. This runs before the next mkpath, which
    // recreates the proposal if the choice lies below it.
    if (NoDelimiter(ExpandPath(N)) != NoDelimiter(proposed))
        dropProposal();
    if (!QDir().mkpath(N)) {
        ShowError(TryFormat(_("Could not create directory:\r\n\"%s\""), {N}));
        return false;
    }
    N = NoDelimiter(ExpandPath(N));
    if (N.compare(source, Qt::CaseInsensitive) == 0) {
        ShowError(_("The source directory is the same as the destination directory") + QStringLiteral(":\r\n") + N);
        return false;
    }
    // The data must not end up inside themselves, nor mix with other files
    // of the same names.
    if (IsSubDir(source, N)) {
        ShowError(TryFormat(_("The new mail folder must not lie inside the mail profile:\r\n\"%s\""), {N}));
        return false;
    }
    if (!DirIsEmpty(N)) {
        ShowError(TryFormat(_("The selected directory \"%s\" is not empty!"), {N}));
        return false;
    }

    auto moveError = [&](uint32_t code, const QString &detail) {
        ShowError(TryFormat(_("Error moving mail data from \"%s\"\r\nto \"%s\""), {source, N}) +
                  QStringLiteral("\r\n") + (detail.isEmpty() ? SystemErrorMessage(code) : detail));
    };
    // A rename keeps the data in one piece; across file systems they are
    // copied, and the source goes only once the profile points to the copy.
    QDir().rmdir(N);
    // The empty target was removed just before because renaming onto an existing folder can fail.
    const bool renamed = QDir().rename(source, N);
    if (!renamed) {
        const uint32_t code = platform::copyItem(source, N);
        if (code != 0) {
            // Drops the partial copy and leaves the chosen folder empty again. The source has not
            // been touched.
            platform::deleteItem(N);
            QDir().mkpath(N);
            moveError(code, QString());
            return false;
        }
    }
    QString shown;
    QString failure;
    try {
        shown = ProfileList->AdjustUserProfiles(MkApp, N, MailProfile);
        // The file may have changed since it was read (the profile's
        // section gone): then nothing was written, and the data must not
        // stay where no profile points.
        TProfileList check;
        // Read with a fresh list, so the comparison uses what is on disk and not what ProfileList
        // holds in memory.
        if (!check.ReadUserProfiles(MkApp) || !IsSameDir(check.GetFullPath(MailProfile), N))
            failure = TryFormat(_("\"%s\" could not be rewritten!"), {MkApp + QStringLiteral("profiles.ini")});
    } catch (const platform::Exception &e) {
        failure = e.message();
    }
    if (!failure.isEmpty()) {
        // Take back what was done: the data stay whole where the profile points.
        if (renamed)
            QDir().rename(N, source);
        else
            platform::deleteItem(N);
        QDir().mkpath(N);
        // Brings the list in memory back in line with the file after the failed change.
        ProfileList->ReadUserProfiles(MkApp);
        moveError(0, failure);
        return false;
    }
    if (!renamed) {
        // A failure here is reported but does not undo the move: the profile already points to the
        // complete copy, and only leftovers remain in the old folder.
        const uint32_t code = platform::deleteItem(source);
        if (code != 0)
            ShowError(TryFormat(_("Error deleting \"%s\"!"), {source}) + QStringLiteral("\r\n") +
                      SystemErrorMessage(code));
    }
    // The old folder stays, empty, for whatever still looks for it.
    QDir().mkpath(source);
    MailDir = N;
    Task.MailDir = N;
    Task.Changed = true;
    MailDirDisplay = shown;
    Inform(TryFormat(_("Mail data successfully moved to:\r\n\"%s\""), {shown}));
    return true;
}

} // namespace mailkeep
