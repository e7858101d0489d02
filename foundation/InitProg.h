#pragma once
// Program start-up: where the common configuration file "Karvel.cfg" lies,
// the start options "lang", "ini" and "portable", the user-interface
// language and the translation domains.
//
// Start options (any leading part of the word; "/" or "-" in front):
//   /lang:<code>   language by its two-letter code (de-DE gives de)
//   /ini:<path>    folder ("/x/y/") or file of the configuration; %NAME% is
//                  replaced by the environment variable NAME
//   /portable      configuration beside the program; with /ini:<file> the
//                  file's name with the extension ".cfg"
// Without /lang the language comes from [Language] LangID of the
// configuration file, else from the user's language (LANGUAGE, LC_ALL,
// LC_MESSAGES, LANG; "C", "POSIX" or none give "en").

#include <QString>
#include <QStringList>
#include <cstdint>

// Decides CfgFileName, reads the start options, selects the language and
// registers Domains for the translation of resource strings. SettingsDir is
// the result of GetIniPath ("Karvel6/" by default); a relative folder lies
// below the application-data folder. CfgName is the file name of the
// configuration ("Karvel.cfg"; empty: ProgramName + ".cfg").
void InitProgram(const QString &SettingsDir, const QString &CfgName, const QStringList &Domains);

// True when Path begins with "/".
bool IsRootedPath(const QString &Path);

// S with every %NAME% replaced by the environment variable NAME (an
// undefined variable gives empty text). A "%" without a closing "%" ends
// the expansion: the rest stays as it is.
QString ExpandEnvVars(const QString &S);

// Reads the start options of Args (the program's arguments without the
// program name); may change CfgFileName. Returns the language code of
// "lang", else the first two characters of [Language] LangID of CfgFileName.
QString ReadStartOptions(const QStringList &Args);
QString ReadStartOptions();

// LangCode := the code of ReadStartOptions or the user's language;
// LangLcid := its locale identifier (0 when unknown).
void InitLanguage();

// Two-letter code of a primary language id; "en" for any id not in the table.
QString LangIdToCode(uint32_t Id);
// The language of the user's locale variables as a two-letter code, as
// gettext decides it: the message locale is the first of LC_ALL,
// LC_MESSAGES and LANG that is set; when it names a language, the first
// entry of LANGUAGE that names one, else its own. Empty when the user has
// none: the message locale is C, POSIX or not set (LANGUAGE then plays no
// part).
QString UserLocaleLanguage();
// The user's user-interface language as a two-letter code: that of
// UserLocaleLanguage; "en" for none or a language LangIdToCode does not
// know.
QString UserUILanguageCode();
// Whether the run has a language of its own: chosen (the option "lang", the
// common configuration) or given by the locale variables. A run without one
// (as timers often start programs) shows English texts and has no
// conventions of its own.
bool RunHasLanguage();

// The program's arguments without the program name: those given to
// SetStartArguments, else the application's.
QStringList StartArguments();
void SetStartArguments(const QStringList &Args);
// Back to the application's arguments.
void ResetStartArguments();
