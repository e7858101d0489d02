#include "foundation/IniFileUtils.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/Translation.h"
#include "platform/Exceptions.h"

#include <QtDebug>

namespace {

constexpr QLatin1String kUnicodeSection("Unicode");
constexpr QLatin1String kEncodingKey("Encoding");
constexpr QLatin1String kUtf16LE("UTF-16LE");

} // namespace

TUnicodeIniFile::TUnicodeIniFile(const QString &FileName, bool ReadOnly, bool ClearEntries)
    : platform::TMemIniFile(FileName), FReadOnly(ReadOnly), FUnsaved(!ReadOnly)
{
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

TUnicodeIniFile::TUnicodeIniFile(TUnicodeIniFile &&other) noexcept
    : platform::TMemIniFile(std::move(other)), FReadOnly(other.FReadOnly), FUnsaved(other.FUnsaved)
{
    // The moved-from object has nothing left to save.
    other.FReadOnly = true;
    other.FUnsaved = false;
}

TUnicodeIniFile::~TUnicodeIniFile()
{
    if (FReadOnly || !(FUnsaved || Modified()))
        return;
    try {
        UpdateFile();
    } catch (const std::exception &e) {
        qWarning("%s", e.what());
    } catch (...) {
        qWarning("Error writing to \"%s\"", qUtf8Printable(FileName()));
    }
}

void TUnicodeIniFile::WriteProgramInfo(const QString &Ident, const QString &Value)
{
    WriteString(kUnicodeSection, Ident, Value);
}

qint64 TUnicodeIniFile::ReadInt64(const QString &Section, const QString &Ident, qint64 Default) const
{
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
        throw platform::EWriteError(TryFormat(_("Error writing to \"%s\""), {FileName()}), e.code());
    }
    FUnsaved = false;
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
