/*
 * Extends the in-memory INI object with a read-only flag, UTF-16LE output and 64-bit integers.
 * Both factories go through one private constructor, which for writing prepares the encoding and
 * its marker in [Unicode]. Later changes gather in memory until UpdateFile, which the flag turns
 * into a no-op and which reports a stream failure as a write error naming the file.
 */
#include "foundation/IniFileUtils.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/Translation.h"
#include "platform/Exceptions.h"

namespace {

constexpr QLatin1String kUnicodeSection("Unicode");
constexpr QLatin1String kEncodingKey("Encoding");
constexpr QLatin1String kUtf16LE("UTF-16LE");

} // namespace

TUnicodeIniFile::TUnicodeIniFile(const QString &FileName, bool ReadOnly, bool ClearEntries)
    : platform::TMemIniFile(FileName), FReadOnly(ReadOnly)
{
    // Leaves before the encoding and the marker are touched, so an object for reading holds just
    // what was loaded.
    if (ReadOnly)
        return;
    if (ClearEntries)
        Clear();
    SetEncoding(platform::TextEncoding::Utf16LE);
    if (ClearEntries || !ValueExists(kUnicodeSection, kEncodingKey))
        WriteString(kUnicodeSection, kEncodingKey, kUtf16LE);
}

TUnicodeIniFile TUnicodeIniFile::CreateForRead(const QString &FileName)
{
    return TUnicodeIniFile(FileName, true, false);
}

TUnicodeIniFile TUnicodeIniFile::CreateForWrite(const QString &FileName, bool ClearEntries)
{
    return TUnicodeIniFile(FileName, false, ClearEntries);
}

// The base takes over only its own part of other, so reading other.FReadOnly after std::move is
// still valid.
TUnicodeIniFile::TUnicodeIniFile(TUnicodeIniFile &&other) noexcept
    : platform::TMemIniFile(std::move(other)), FReadOnly(other.FReadOnly)
{
    // The moved-from object must not be saved by mistake.
    other.FReadOnly = true;
}

// Writes happen only through Save(): a destructor that wrote would create a
// file that vanished meanwhile as a stub and repeat a failed save unseen.
TUnicodeIniFile::~TUnicodeIniFile() = default;

void TUnicodeIniFile::WriteProgramInfo(const QString &Ident, const QString &Value)
{
    WriteString(kUnicodeSection, Ident, Value);
}

qint64 TUnicodeIniFile::ReadInt64(const QString &Section, const QString &Ident, qint64 Default) const
{
    // "0x1F" becomes "$1F" and reads as 31; the size test keeps a bare "0x" from turning into a
    // lone "$".
    QString text = ReadString(Section, Ident, QString());
    if (text.size() > 2 && text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        text = QLatin1Char('$') + text.mid(2);
    qint64 value;
    return platform::iniStrToInt64(text, value) ? value : Default;
}

void TUnicodeIniFile::WriteInt64(const QString &Section, const QString &Ident, qint64 Value)
{
    WriteString(Section, Ident, QString::number(Value));
}

void TUnicodeIniFile::EraseSectionValues(const QString &Section)
{
    ClearSection(Section);
}

void TUnicodeIniFile::UpdateFile()
{
    if (FReadOnly)
        return;
    try {
        platform::TMemIniFile::UpdateFile();
    } catch (const platform::EStreamError &e) {
        // Keeps the system error code while replacing the text; exceptions of other types pass
        // through unchanged.
        throw platform::EWriteError(TryFormat(_("Error writing to \"%s\""), {FileName()}), e.code());
    }
}

bool ReadIniBool(const QString &FileName, const QString &Section, const QString &Key, bool Default)
{
    try {
        const platform::TMemIniFile ini(FileName);
        return ini.ReadBool(Section, Key, Default);
    } catch (const platform::Exception &) {
        return Default;
    }
}
