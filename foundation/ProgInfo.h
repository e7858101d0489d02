#pragma once
// Program information: the program's folder and name, the common
// configuration file and language chosen at start-up, the version texts of
// the program file, and the user's standard folders.
//
// The start-up state is written once while the program starts (InitProgram,
// GetProgVersion) and only read afterwards.

#include <QString>
#include <cstdint>

// Version information of a program file.
struct TFileVersionInfo
{
    QString Company;
    QString Description;
    QString Version;
    QString InternalName;
    QString Copyright;
    QString Comments;
    QString ProductName;
    QString ProductVersion;
};

// Folder of the program file, with a trailing "/".
extern QString ProgramDir;
// File name of the program without folder and extension.
extern QString ProgramName;
// Full path of the common configuration file ("Karvel.cfg"); empty until
// InitProgram runs.
extern QString CfgFileName;
// Two-letter code of the user-interface language; empty until InitLanguage runs.
extern QString LangCode;
// Locale identifier of LangCode (0 when unknown).
extern uint32_t LangLcid;
// Version information of the program file, filled by GetProgVersion:
// InternalName = display name, Comments = "Version x.y.z".
extern TFileVersionInfo ProgVersionInfo;

// Full path of the program file itself.
QString ProgramFileName();

// The user's application-data folder (the XDG config home), without a
// trailing delimiter; empty when it cannot be determined.
QString GetAppDataDir();
// GetAppDataDir + "/" + SubDir; with Create the folder is created with all
// missing parents. ProgramDir when the application-data folder is unknown
// or cannot be created.
QString GetAppSubDir(const QString &SubDir, bool Create);
// The user's documents folder, without a trailing delimiter.
QString GetDocumentsDir();
// The program-files folder ("/opt" on Linux), without a trailing delimiter.
QString GetProgramFilesDir();

// "Version" (translated), a blank and Version cut to its first Count
// dot-separated parts (Count <= 1 keeps the first part).
QString CutVersion(const QString &Version, int Count);
// CutVersion of ProgVersionInfo.Version; when that is empty, of the program
// file's version without its last part; without version information, of Default.
QString GetVersionText(int Count, const QString &Default);
// Reads the program file's version information into ProgVersionInfo
// (defaults when there is none), sets its Comments to GetVersionText
// (Count, "0.0.0.0") and gives "<name> (<Comments>)" and the program
// file's modification date as a short date.
void GetProgVersion(const QString &DefName, const QString &DefVersion, const QString &DefCopyright,
                    int Count, QString &NameVersion, QString &DateText);

// For tests: let the program live in Dir (a trailing "/" is added) under the
// given name; the program file is Dir + Name. An empty Name keeps the name.
void SetProgramDirForTests(const QString &Dir, const QString &Name = QString());
// For tests: back to the real program folder, name and file.
void ResetProgramDirForTests();
