#pragma once
// Unicode INI files: every settings file and task file of the suite is held
// wholly in memory and written back in one piece as UTF-16LE text with the
// byte-order mark FF FE and CR LF line ends. A section [Unicode] names the
// encoding ("Encoding=UTF-16LE") and, when the writing program sets them, the
// program and its version.
//
//   auto ini = TUnicodeIniFile::CreateForWrite(fileName, false);
//   ini.WriteString("Global", "Name", name);
//   ini.Save();          // raises platform::EWriteError naming the file
//
// Only Save() writes: destroying an object never creates, writes or retries
// a file, so a file that vanished meanwhile is not recreated as a stub and a
// failed save is reported once, by the caller that saved. An object opened
// for reading never writes, whatever is changed in memory.

#include "platform/MemIniFile.h"

#include <QString>

class TUnicodeIniFile : public platform::TMemIniFile
{
public:
    // Loads FileName (a missing file gives an empty object); nothing is ever
    // written back. Raises the platform's stream error (EFOpenError) when the
    // file exists but cannot be read.
    static TUnicodeIniFile CreateForRead(const QString &FileName);
    // Loads FileName as above for writing in UTF-16LE; with ClearEntries the
    // loaded sections are dropped first. [Unicode] Encoding is set to
    // "UTF-16LE" when ClearEntries is set or the file has no such value (an
    // existing value is kept).
    static TUnicodeIniFile CreateForWrite(const QString &FileName, bool ClearEntries);

    TUnicodeIniFile(TUnicodeIniFile &&other) noexcept;
    ~TUnicodeIniFile() override;

    bool ReadOnly() const { return FReadOnly; }

    // Writes Ident=Value into section [Unicode] ("Program", "Version").
    void WriteProgramInfo(const QString &Ident, const QString &Value);

    // The value as 64-bit integer: decimal, or hexadecimal with "$", "0x" or
    // "0X" ("0x" alone is no number); Default when missing or not a number.
    qint64 ReadInt64(const QString &Section, const QString &Ident, qint64 Default) const;
    // Writes the decimal text of Value.
    void WriteInt64(const QString &Section, const QString &Ident, qint64 Value);

    // Deletes every line of Section; the header stays (an empty section).
    void EraseSectionValues(const QString &Section);

    // Writes the whole file (nothing for an object opened for reading).
    // Raises platform::EWriteError with the translated "Error writing to
    // "<file>"" (and the system error number as its code) when the file
    // cannot be created or written; the old file is then unchanged.
    void UpdateFile() override;
    void Save() { UpdateFile(); }

private:
    TUnicodeIniFile(const QString &FileName, bool ReadOnly, bool ClearEntries);

    bool FReadOnly;
};

// The Boolean value of Key in Section of any INI file, read with the memory
// INI file for this one call: "0" is false, any other integer true; a
// missing file or value, a value that is no integer, or a file that cannot
// be read gives Default.
bool ReadIniBool(const QString &FileName, const QString &Section, const QString &Key, bool Default);
