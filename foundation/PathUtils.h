#pragma once
// Plain routines on folder and file names: trailing delimiters, extensions,
// joining, comparing, relative and absolute forms, the nearest existing
// folder, valid file names and a shortened display form of long paths.
//
// Paths are the host's: the delimiter is "/", a path is absolute when it
// begins with "/", and names compare case-sensitively, as the file systems
// do.

#include <QChar>
#include <QString>

// The path delimiter.
inline constexpr QChar PathDelim = u'/';

// --- Delimiters and joining -----------------------------------------------

// S with a trailing "/" (not doubled); an empty S stays empty.
QString AddPathDelimiter(const QString &S);
// AddPathDelimiter(Dir) + Name; Dir unchanged when Name is empty, Name when
// Dir is empty.
QString JoinPath(const QString &Dir, const QString &Name);
// Path without a trailing delimiter, cut before its last "/": "/a/b/" gives
// "/a". The parent of a name directly below the root ("/a") is the root
// "/"; a path without a delimiter is returned without a trailing one. So
// the result equals the argument exactly when there is no parent left
// ("/", "a").
QString GetParentDir(const QString &Path);

// --- Extensions (only a "." behind the last delimiter counts) --------------

// The text after that "." (without the dot); empty when there is none.
QString ExtractExt(const QString &Name);
// Name without that "." and what follows it.
QString RemoveExt(const QString &Name);
// Empty for an empty Name; else RemoveExt(Name), followed by "." and Ext
// (without a leading ".") when that is not empty.
QString ChangeExt(const QString &Name, const QString &Ext);
// Name unchanged when Name or Ext is empty. Mode 0: Name unchanged when its
// extension equals Ext (a leading "." of Ext is ignored), else as Mode 2.
// Mode 1: ChangeExt. Mode 2: a trailing "." of Name is removed, then Ext is
// appended ("." + Ext unless Ext begins with ".").
QString AddExt(const QString &Name, const QString &Ext, int Mode = 0);
// Name gets "." + DefExt (DefExt without a leading ".") when its last name
// has no "." and DefExt is not empty; the result is put below DefDir unless
// it is absolute or DefDir is empty.
QString CompleteFileName(const QString &DefDir, const QString &Name, const QString &DefExt);

// --- Comparing ------------------------------------------------------------

// The comparing routines and MakeRelativePath take a path as the name it
// denotes: doubled delimiters count as one and "." levels as none.

// Both with a trailing delimiter are the same name (two empty names are).
bool IsSameDir(const QString &Dir1, const QString &Dir2);
// Dir1 is not empty and both with a trailing delimiter are equal.
bool IsEqualDir(const QString &Dir1, const QString &Dir2);
// Dir is not empty and AddPathDelimiter(Path) begins with
// AddPathDelimiter(Dir); a folder counts as lying below itself.
bool IsSubDir(const QString &Dir, const QString &Path);

// --- Absolute and relative ------------------------------------------------

// True when Path begins with "/"; false for an empty Path.
bool IsAbsolutePath(const QString &Path);
// Empty when Path is BaseDir; the path relative to BaseDir when Path lies
// below it (never beginning with "/"); Path unchanged otherwise.
QString MakeRelativePath(const QString &BaseDir, const QString &Path);
// Path when it is absolute, else AddPathDelimiter(BaseDir) + Path.
QString MakeAbsolutePath(const QString &BaseDir, const QString &Path);
// Path when it is absolute, else the full path relative to the current
// folder ("." and ".." levels resolved, a trailing delimiter kept); empty
// for an empty Path.
QString ExpandPath(const QString &Path);
// Default when Path is empty or not absolute; an existing folder Path
// unchanged; else the nearest existing parent folder (without a trailing
// delimiter; at worst the root "/").
QString GetExistingDir(const QString &Path, const QString &Default);

// --- File names -----------------------------------------------------------

// True when no character of Name is a control character (U+0000 to U+001F)
// or one of " * / : < > ? \ | (an empty Name is accepted). The set keeps
// names valid on the Windows shares and archives they may end up in.
bool IsValidFileName(const QString &Name);
// Every character rejected by IsValidFileName replaced by Ch.
QString ReplaceInvalidChars(const QString &Name, QChar Ch);
// A directory entry name other than "." and "..".
bool NotSpecialDir(const QString &Name);

// --- Display --------------------------------------------------------------

// A display form of Path of at most MaxLen characters: a path that fits
// unchanged; else the first levels and the last name with "..." between
// them, as many first levels as fit; else "..." and the last MaxLen - 3
// characters. With MaxLen <= 3 a longer path gives the first MaxLen
// characters of "..." (empty for MaxLen <= 0).
QString ShortenPath(const QString &Path, int MaxLen);
