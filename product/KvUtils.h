#pragma once
// What the programs know about the product they accompany: where the main
// backup program keeps its settings and how the settings of the previous
// version are taken over, where "Karvel.exe" is installed, how the
// product's help file is opened, how options for the main program's
// command line are written, what its exit codes mean, and the texts of
// captions and the about box.
//
// Nothing here shows a window: the dialogs build on these units, not the
// reverse. Where a routine has to tell or ask the user, it goes through the
// message hooks below, which the program points at the message window when
// it starts.

#include <QPoint>
#include <QString>
#include <QUrl>
#include <functional>

// --- Fixed names ----------------------------------------------------------

// The product's settings folder below the user's application data.
inline constexpr const char *KvSettingsSubDir = "Karvel6/";
// The previous version's settings folder there.
inline constexpr const char *KvOldSettingsSubDir = "Karvel5/";
// The product's key below HKCU and HKLM (platform/Registry.h).
inline constexpr const char *KvRegistryKey = "Software\\Karvel6";
// The main backup program.
inline constexpr const char *KvProgramFile = "Karvel.exe";
// The product's help file.
inline constexpr const char *KvHelpFile = "kve-help.chm";

// --- Talking to the user ----------------------------------------------------

// Shows an error text at a screen position: (-1, -1) over the main window,
// any other point as the top-left corner of the message.
using TKvErrorHook = std::function<void(const QString &Text, const QPoint &Pos)>;
// Asks whether to try again; true for "Retry".
using TKvRetryHook = std::function<bool(const QString &Text)>;

// The hooks in use; a null function restores the default (an error goes to
// the warning log, a retry question is answered with "no").
void SetKvErrorHook(TKvErrorHook Hook);
void SetKvRetryHook(TKvRetryHook Hook);
void KvErrorMessage(const QString &Text, const QPoint &Pos = QPoint(-1, -1));
bool KvConfirmRetry(const QString &Text);

// --- Settings folder, program location, migration -------------------------

// The settings folder of the product: the value IniPath of the key
// "HKCU\Software\Karvel6" (registry.ini in the platform root), else Default
// ("Karvel6/" in every program) when the key or value is missing or empty.
// The result may be relative; it then lies below the application-data folder.
QString GetIniPath(const QString &Default);

// A program's own settings folder: GetIniPath(AppPath), a relative result
// lying below the application data; created when missing; AppPath when it
// cannot be created. With a trailing delimiter.
QString GetProgramSettingsDir(const QString &AppPath);

// AppPath := the product's folder below the application data ("Karvel6/",
// not created); UserPath := the documents folder, ProgPath := the
// program-files folder, both with a trailing delimiter.
void GetAppUserPaths(QString &AppPath, QString &UserPath, QString &ProgPath);
void GetAppUserPaths(QString &AppPath, QString &UserPath);

// The absolute path of the main backup program; empty when it is not found.
// Searched in this order: "Karvel.exe" in the current folder, in the
// program's folder, then the value Program of "HKLM\Software\Karvel6" in the
// default registry view and, when missing or empty there, in the other view
// (returned only when that file exists).
QString GetKarvelExe();

// Takes over a missing settings file from the product's default folder. The
// default file is "Karvel6/" below the application data plus the file name
// of IniName. IniName being that file: nothing happens, true. Otherwise,
// when IniName does not exist and the default file does, it is copied to
// IniName (attributes kept; a copy error is ignored) and the result is true;
// false in every other case.
bool MigrateIniFile(const QString &IniName);
// When IniName does not exist and AppDataDir + "Karvel5/" + its file name
// does, that file is copied to IniName (errors ignored). A program calls it
// only when MigrateIniFile returned false.
void MigrateOldIniFile(const QString &AppDataDir, const QString &IniName);

// The log folder with a trailing delimiter: KvSettings' LogDir when set,
// else KvIniPath, else the application-data folder.
QString GetLogDir();

// --- Help -----------------------------------------------------------------

// ProgramDir + the translated name of the help file ("kve-help.chm"; a
// translation may name another file); ProgramDir + "kve-help.chm" when the
// translated one does not exist.
QString GetHelpFileName();

// What the desktop's opener is given for Topic ("page.html" or
// "page.html#anchor"; empty: the start page) of the help FileName:
//  - when the folder FileName without extension exists (the help as HTML
//    pages): its page Topic with the anchor, else its "index.html";
//  - otherwise the compiled file FileName itself, which the desktop's
//    viewers open at its start page;
//  - an invalid URL when neither is there.
QUrl HelpTopicUrl(const QString &FileName, const QString &Topic);

// Opens a help file at a topic (empty: its start page); true when a viewer
// took it.
using THelpOpener = std::function<bool(const QString &FileName, const QString &Topic)>;
// The opener in use; a null function restores the default, which hands
// HelpTopicUrl to the desktop's opener.
void SetHelpOpener(THelpOpener Opener);

// Opens the help file (GetHelpFileName) at Topic; when that fails, the
// error "Help is not available on this system!". Topics of the suite:
// "kv-mkbu.html", "kv-options.html#mail", "kv-sched.html",
// "kv-sched.html#tasks", "kv-dlink.html", "kv-launchet.html",
// "kv-cadenzo.html", "kv-device.html".
void ShowHelpTopic(const QString &Topic);

// --- Command-line options -------------------------------------------------
// Options for the main backup program and for the suite's own shortcuts
// and scheduled tasks; the option reading of StringUtils reads them back.

// " /" + Name.
QString MakeOption(const QString &Name);
// A blank and "/Name:Value", the whole option (slash included) in double
// quotes when it holds a blank (inner double quotes doubled).
QString MakeOptionValue(const QString &Name, const QString &Value);
// MakeOptionValue with the decimal text of N.
QString MakeOptionNumber(const QString &Name, int N);

// --- Exit codes of the main backup program --------------------------------

// The translated text of Code followed by "!": 1 "Task not found", 2
// "Destination path not found", 3 "Source directory not found", 4 "Errors
// during backup", 5 "The backup was aborted by the user or due to an error",
// 6 "Invalid task configuration", any other value "Unexpected error".
// Callers pass the low byte of a WaitForProcess result that carries
// ProcessExitCodeFlag.
QString BackupExitText(int Code);

// --- Texts ----------------------------------------------------------------

// "no " for 0, "1st ", "2nd ", "3rd ", else N and "th " (translated; note
// the trailing blank).
QString OrdinalStr(int N);
// " - 64-bit" for a 64-bit process, else " - 32-bit".
QString GetBitnessText();
// The program's display name, " - " + Title when Title is not empty, and
// " [" + the file name of FileName + "]" when FileName is not empty.
QString GetWindowCaption(const QString &Title, const QString &FileName = QString());
// The translated "User name: " and the current user.
QString GetUserNameText();
// The display name and bitness, followed by " (" + the version text of
// Count parts + ")" when Count > 0.
QString GetProgNameVersion(int Count);
// The notice line: "(c) " + CopyrightYears + the maker's name.
QString GetCopyrightText();
// The about text: name, bitness, version and Extra, the notice line and the
// maker's address line; when MainProgFile carries version information, a
// line "Part of program package:" and the main program's name, bitness and
// version (Count parts when Count > 0).
QString GetAboutText(const QString &MainProgFile, const QString &Extra, int Count);
// -1, 0 or 1 comparing two date-time texts read with the default format
// settings; a text that does not read counts as 1899-12-30 00:00.
int CompareDateTimeStr(const QString &A, const QString &B);

// --- Hints ----------------------------------------------------------------
// Switches the tool tips ("hints") of every child control of Control, at any
// depth, on or off. Qt has no per-control switch of its own: the setting is
// kept in the property "ShowHint", and a filter on the application drops
// the tool tip of a control whose setting is off.
class QWidget;
void ShowControlHints(QWidget *Control, bool Show);
