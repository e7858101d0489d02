#pragma once
// The class library's memory INI file: the whole file is read into memory,
// changed there and written back in one piece by UpdateFile.
//
// Reading: the encoding comes from the byte-order mark (UTF-8, UTF-16LE,
// UTF-16BE); a file without a mark is read in the system's ANSI code page,
// which is UTF-8 here. Lines end in CR LF, CR or LF and are trimmed of
// characters up to U+0020 at both ends. Empty lines and lines beginning with
// ";" are dropped (so they are not written back), "[name]" starts a section
// (name trimmed), lines before the first section are dropped, a line with "="
// is kept as trimmed name "=" trimmed value, any other line unchanged.
// Values are taken literally (quotes stay).
//
// Writing: every section as "[name]", its lines, one empty line; each line
// ends in CR LF. The text is written in the encoding the file was read with
// (with its byte-order mark; ANSI = UTF-8 without one), or the one set with
// SetEncoding. The file is replaced as a whole: the text goes to a temporary
// file in the same folder, which then takes the file's place, so a failed
// write leaves the old file as it was.
//
// Section and key names compare without regard to case.

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace platform {

// Text encodings of the memory INI file (the class library's TEncoding as
// far as INI files use it).
enum class TextEncoding {
    Ansi,     // the system's ANSI code page: UTF-8 without byte-order mark
    Utf8,     // UTF-8 with byte-order mark EF BB BF
    Utf16LE,  // byte-order mark FF FE
    Utf16BE,  // byte-order mark FE FF
};

// Integer texts as the class library reads them: optional blanks before an
// optional sign, then decimal digits, or "$" / "0x" / "0X" and hexadecimal
// digits; nothing may follow. A decimal value must fit the type; hexadecimal
// values fill its bits (so "$FFFFFFFF" is -1 as a 32-bit integer).
bool iniStrToInt(const QString &text, int &value);
bool iniStrToInt64(const QString &text, qint64 &value);

class TMemIniFile
{
public:
    // Reads FileName; a missing file (or a folder) gives an empty object.
    // The encoding is taken from the byte-order mark. Raises EFOpenError
    // (with the system error number) when the file exists but cannot be read.
    explicit TMemIniFile(const QString &FileName);
    // Reads FileName in the given encoding (a byte-order mark of that
    // encoding is skipped); the file is written back in it.
    TMemIniFile(const QString &FileName, TextEncoding Encoding);
    virtual ~TMemIniFile();

    TMemIniFile(const TMemIniFile &) = delete;
    TMemIniFile &operator=(const TMemIniFile &) = delete;
    TMemIniFile(TMemIniFile &&) noexcept;
    TMemIniFile &operator=(TMemIniFile &&) = delete;

    const QString &FileName() const { return m_fileName; }
    // The encoding read from the file (Ansi for a missing or empty file
    // without explicit encoding), or the one set later.
    TextEncoding Encoding() const { return m_encoding; }
    void SetEncoding(TextEncoding encoding) { m_encoding = encoding; }

    // True when the content was changed in memory since it was read or last
    // written to the file.
    bool Modified() const { return m_modified; }

    // Value of Ident in Section; Default when the key is missing (an empty
    // value is returned as it is).
    QString ReadString(const QString &Section, const QString &Ident, const QString &Default) const;
    // Replaces the line of an existing key in place (with Ident spelt as
    // given), else appends a line to the section; a new section is appended
    // at the end.
    void WriteString(const QString &Section, const QString &Ident, const QString &Value);

    // The value as integer ("0x1F" and "$1F" are hexadecimal); Default when
    // missing or not a number.
    int ReadInteger(const QString &Section, const QString &Ident, int Default) const;
    void WriteInteger(const QString &Section, const QString &Ident, int Value);
    // ReadInteger <> 0; Default when missing or not a number.
    bool ReadBool(const QString &Section, const QString &Ident, bool Default) const;
    // "1" or "0".
    void WriteBool(const QString &Section, const QString &Ident, bool Value);

    // Strings := the key names of Section in order (lines without "=" have
    // no key name and are left out); empty when the section is missing.
    void ReadSection(const QString &Section, QStringList &Strings) const;
    // Strings := all section names in file order.
    void ReadSections(QStringList &Strings) const;
    // Strings := the lines of Section as stored ("Name=Value").
    void ReadSectionValues(const QString &Section, QStringList &Strings) const;
    // True when the file holds the section header, even without keys.
    bool SectionExists(const QString &Section) const;
    bool ValueExists(const QString &Section, const QString &Ident) const;
    void DeleteKey(const QString &Section, const QString &Ident);
    // Removes the section with all its lines.
    void EraseSection(const QString &Section);
    // Removes every line of the section; its header stays (an empty section).
    void ClearSection(const QString &Section);
    // Removes all sections.
    void Clear();

    // The content as the lines of the file (see above), and its replacement
    // by the lines of a text as if read from a file.
    void GetStrings(QStringList &List) const;
    void SetStrings(const QStringList &List);

    // Writes the whole content to FileName in Encoding(). Raises
    // EFCreateError when the file cannot be created and EWriteError when it
    // cannot be written; the old file is then unchanged.
    virtual void UpdateFile();

    // The bytes UpdateFile writes (byte-order mark included).
    QByteArray ToBytes() const;

private:
    struct Section
    {
        QString name;
        QStringList lines;
    };

    void load(std::optional<TextEncoding> encoding);
    Section *findSection(const QString &name);
    const Section *findSection(const QString &name) const;
    static qsizetype indexOfName(const QStringList &lines, const QString &name);

    QString m_fileName;
    TextEncoding m_encoding = TextEncoding::Ansi;
    QList<Section> m_sections;
    bool m_modified = false;
};

// Decodes file bytes: with Encoding empty, the byte-order mark decides (none:
// ANSI) and Encoding is set to the one found; otherwise a byte-order mark of
// the given encoding is skipped.
QString decodeText(const QByteArray &bytes, std::optional<TextEncoding> &Encoding);
// Encodes text with the encoding's byte-order mark (none for ANSI).
QByteArray encodeText(const QString &text, TextEncoding Encoding);

// Splits a text into lines at CR LF, CR or LF (a final line break does not
// add an empty line).
QStringList splitLines(const QString &text);

// Replaces the file Path by Data: writes a temporary file in the same folder,
// flushes it to disk and renames it over Path (a symbolic link is followed,
// an existing file keeps its permissions). On failure returns false with the
// errno in Error and whether the failure was at creation in Created=false;
// the old file is then unchanged.
bool replaceFileContents(const QString &Path, const QByteArray &Data, int &Error, bool &Created);

} // namespace platform
