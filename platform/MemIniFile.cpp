/*
 * Keeps an INI file in memory as an ordered list of sections, each with its lines as text, and
 * writes it back as a whole. Loading runs from bytes through decodeText and splitLines to
 * SetStrings; saving runs back through GetStrings and encodeText to replaceFileContents. Lookups
 * ignore case and take the first match, and the typed reads and writes go through the string ones.
 * Changes stay in memory, noted by m_modified, until UpdateFile is called. The encoding found or
 * given at loading is kept for writing.
 */
#include "platform/MemIniFile.h"

#include "platform/ErrorCodes.h"
#include "platform/Exceptions.h"
#include "platform/FileSystem.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

bool isBlank(QChar c) { return c.unicode() <= 0x20; }

// Trims characters up to U+0020 at both ends (the class library's Trim).
QString trimBlanks(const QString &s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && isBlank(s.at(b)))
        ++b;
    while (e > b && isBlank(s.at(e - 1)))
        --e;
    // Text with nothing to trim is returned as it is, which shares its data instead of copying it.
    return (b == 0 && e == s.size()) ? s : s.mid(b, e - b);
}

bool sameText(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The magnitude of an integer text and its sign; false when the text is no
// integer or the magnitude exceeds 64 bits.
bool parseInteger(const QString &text, bool &negative, bool &hex, quint64 &magnitude)
{
    // Only leading spaces are skipped. A trailing space is no digit and makes the text invalid.
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text.at(i) == QLatin1Char(' '))
        ++i;
    negative = false;
    if (i < n && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    hex = false;
    if (i < n && text.at(i) == QLatin1Char('$')) {
        hex = true;
        ++i;
    } else if (i + 1 < n && text.at(i) == QLatin1Char('0')
               && (text.at(i + 1) == QLatin1Char('x') || text.at(i + 1) == QLatin1Char('X'))) {
        hex = true;
        i += 2;
    }
    // A sign or prefix without digits, such as "-" or "$", is no integer.
    if (i >= n)
        return false;
    magnitude = 0;
    const unsigned base = hex ? 16 : 10;
    for (; i < n; ++i) {
        const char16_t c = text.at(i).unicode();
        unsigned d;
        if (c >= u'0' && c <= u'9')
            d = c - u'0';
        else if (hex && c >= u'a' && c <= u'f')
            d = c - u'a' + 10;
        else if (hex && c >= u'A' && c <= u'F')
            d = c - u'A' + 10;
        else
            return false;
        // Tested before multiplying, so the sum cannot wrap. At 1844674407370955161 in base 10 a
        // further digit 5 passes and gives the largest 64-bit value, while a 6 lowers the limit by
        // one and is refused.
        if (magnitude > (ULLONG_MAX - d) / base)
            return false;
        magnitude = magnitude * base + d;
    }
    return true;
}

// Returns the raw bytes and says through exists whether there was a file to read. A missing path
// or a directory gives no bytes and no exception; other failures throw with the system's reason.
QByteArray readWholeFile(const QString &path, bool &exists)
{
    exists = false;
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    if (::stat(native.constData(), &st) != 0) {
        const int err = errno;
        if (err == ENOENT || err == ENOTDIR)
            return {};
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, QString::fromLocal8Bit(std::strerror(err))),
                          winErrorFromErrno(err));
    }
    if (S_ISDIR(st.st_mode))
        return {};
    exists = true;
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, QString::fromLocal8Bit(std::strerror(err))),
                          winErrorFromErrno(err));
    }
    QByteArray data;
    char buf[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buf, sizeof buf);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            // Saved before the close, which may change errno.
            const int err = errno;
            ::close(fd);
            throw EReadError(QStringLiteral("Error reading \"%1\". %2").arg(path, QString::fromLocal8Bit(std::strerror(err))),
                             winErrorFromErrno(err));
        }
        if (got == 0)
            break;
        data.append(buf, got);
    }
    ::close(fd);
    return data;
}

} // namespace

// Reads a 32-bit integer, decimal or hexadecimal, and leaves value untouched when it returns
// false.
bool iniStrToInt(const QString &text, int &value)
{
    bool negative, hex;
    quint64 mag;
    if (!parseInteger(text, negative, hex, mag))
        return false;
    // Hexadecimal text is taken as a 32-bit pattern, not as a magnitude: "$FFFFFFFF" gives -1. The
    // negation is done unsigned, where wrapping is defined, so "-$1" gives -1 too.
    if (hex) {
        if (mag > 0xFFFFFFFFull)
            return false;
        const auto bits = static_cast<quint32>(mag);
        const auto v = static_cast<qint32>(negative ? (0u - bits) : bits);
        value = v;
        return true;
    }
    if (negative) {
        // The negative range reaches one further than the positive one: 2147483648 is allowed
        // here. It is negated in 64 bits because it does not fit an int before the sign is
        // applied.
        if (mag > static_cast<quint64>(INT_MAX) + 1)
            return false;
        value = static_cast<int>(-static_cast<qint64>(mag));
    } else {
        if (mag > static_cast<quint64>(INT_MAX))
            return false;
        value = static_cast<int>(mag);
    }
    return true;
}

// The 64-bit counterpart of iniStrToInt, with the same rules for hexadecimal text and failure.
bool iniStrToInt64(const QString &text, qint64 &value)
{
    bool negative, hex;
    quint64 mag;
    if (!parseInteger(text, negative, hex, mag))
        return false;
    if (hex) {
        value = static_cast<qint64>(negative ? (0ull - mag) : mag);
        return true;
    }
    if (negative) {
        if (mag > static_cast<quint64>(LLONG_MAX) + 1)
            return false;
        // Subtracting unsigned avoids a signed overflow for the lowest value, whose magnitude has
        // no positive qint64.
        value = static_cast<qint64>(0ull - mag);
    } else {
        if (mag > static_cast<quint64>(LLONG_MAX))
            return false;
        value = static_cast<qint64>(mag);
    }
    return true;
}

// Encoding is both input and output. When unset it is chosen from the byte order mark, with Ansi
// for none; when set it is obeyed. After the call it holds a value in either case, which load
// relies on.
QString decodeText(const QByteArray &bytes, std::optional<TextEncoding> &Encoding)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    const bool bomLE = n >= 2 && p[0] == 0xFF && p[1] == 0xFE;
    const bool bomBE = n >= 2 && p[0] == 0xFE && p[1] == 0xFF;
    const bool bom8 = n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF;
    qsizetype skip = 0;
    if (!Encoding) {
        if (bomLE) {
            Encoding = TextEncoding::Utf16LE;
            skip = 2;
        } else if (bomBE) {
            Encoding = TextEncoding::Utf16BE;
            skip = 2;
        } else if (bom8) {
            Encoding = TextEncoding::Utf8;
            skip = 3;
        } else {
            Encoding = TextEncoding::Ansi;
        }
    } else {
        // With a given encoding only its own mark is skipped. A mark of another encoding is
        // treated as content.
        switch (*Encoding) {
        case TextEncoding::Utf16LE: skip = bomLE ? 2 : 0; break;
        case TextEncoding::Utf16BE: skip = bomBE ? 2 : 0; break;
        case TextEncoding::Utf8: skip = bom8 ? 3 : 0; break;
        case TextEncoding::Ansi: skip = 0; break;
        }
    }
    switch (*Encoding) {
    case TextEncoding::Utf16LE:
    case TextEncoding::Utf16BE: {
        // Code units are copied as they are (an odd last byte is dropped), so
        // whatever the file holds comes back unchanged when it is written.
        const bool le = *Encoding == TextEncoding::Utf16LE;
        const qsizetype units = (n - skip) / 2;
        QString s(units, Qt::Uninitialized);
        QChar *out = s.data();
        for (qsizetype i = 0; i < units; ++i) {
            const unsigned char a = p[skip + 2 * i], b = p[skip + 2 * i + 1];
            // The bytes 41 00 make U+0041 in little-endian order, and 00 41 make the same in
            // big-endian order.
            out[i] = QChar(static_cast<char16_t>(le ? (a | (b << 8)) : ((a << 8) | b)));
        }
        return s;
    }
    case TextEncoding::Utf8:
    // Text without a mark is read as UTF-8, and encodeText writes it the same way.
    case TextEncoding::Ansi:
        return QString::fromUtf8(bytes.constData() + skip, n - skip);
    }
    return {};
}

// The reverse of decodeText. The UTF-16 and UTF-8 forms begin with their byte order mark, so a
// later load without a given encoding recognizes them; Ansi gets none.
QByteArray encodeText(const QString &text, TextEncoding Encoding)
{
    QByteArray out;
    switch (Encoding) {
    case TextEncoding::Utf16LE:
    case TextEncoding::Utf16BE: {
        const bool le = Encoding == TextEncoding::Utf16LE;
        // Two bytes for the mark and two for each code unit: "A" in little-endian order becomes FF
        // FE 41 00.
        out.resize(2 + 2 * text.size());
        auto *p = reinterpret_cast<unsigned char *>(out.data());
        p[0] = le ? 0xFF : 0xFE;
        p[1] = le ? 0xFE : 0xFF;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t u = text.at(i).unicode();
            p[2 + 2 * i] = le ? (u & 0xFF) : (u >> 8);
            p[3 + 2 * i] = le ? (u >> 8) : (u & 0xFF);
        }
        return out;
    }
    case TextEncoding::Utf8:
        out = QByteArray("\xEF\xBB\xBF", 3);
        out += text.toUtf8();
        return out;
    case TextEncoding::Ansi:
        return text.toUtf8();
    }
    return out;
}

// Splits at CR LF, a lone CR or a lone LF. Empty lines are kept, but a final line end starts no
// further line: "a\r\n\nb\n" gives "a", an empty line and "b".
QStringList splitLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            lines.append(text.mid(start, i - start));
            // CR LF is one line end, so its LF is stepped over here; otherwise it would add an
            // empty line.
            if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            ++i;
            start = i;
        } else {
            ++i;
        }
    }
    // The last line may lack a line end and is added here.
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

// Writes Data in place of the file's contents. On failure Error holds the errno value, and Created
// tells whether the writing step had been reached, from which UpdateFile picks its exception.
bool replaceFileContents(const QString &Path, const QByteArray &Data, int &Error, bool &Created)
{
    Error = 0;
    Created = false;
    // Write through a symbolic link to the file it names, so the link stays.
    QString target = Path;
    const QFileInfo info(Path);
    if (info.isSymLink()) {
        const QString resolved = info.symLinkTarget();
        if (!resolved.isEmpty())
            target = resolved;
    }
    const QByteArray native = QFile::encodeName(target);
    struct stat old;
    // Taken before the replacement, because the old mode and owner are to be carried over to the
    // new file. Anything but a regular file has none to hand on.
    const bool hadOld = ::stat(native.constData(), &old) == 0 && S_ISREG(old.st_mode);

    // The callback fills the file behind fd and reports by errno value, with 0 for success.
    Error = replaceFileErrno(target, [&](int fd) {
        Created = true;
        if (hadOld) {
            // Being refused the mode change is tolerated, so the contents are still written; other
            // errors stop the write.
            if (::fchmod(fd, old.st_mode & 07777) != 0 && errno != EPERM)
                return errno;
            // Only root can hand the file to its old owner; for others the
            // owner stays the writer, as with any rewritten file.
            if (::geteuid() == 0)
                (void)!::fchown(fd, old.st_uid, old.st_gid);
        }
        const char *p = Data.constData();
        qsizetype left = Data.size();
        // write may take only part of the data, so the loop goes on from where it stopped. An
        // interruption by a signal is no error and is tried again.
        while (left > 0) {
            const ssize_t put = ::write(fd, p, static_cast<size_t>(left));
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                return errno;
            }
            p += put;
            left -= put;
        }
        // Makes the data reach the disk before success is reported. EINVAL and EROFS mean that
        // this kind of file cannot be synced, which does not count as a failure.
        if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS)
            return errno;
        return 0;
    });
    return Error == 0;
}

// ---------------------------------------------------------------------------

TMemIniFile::TMemIniFile(const QString &FileName) : m_fileName(FileName)
{
    // No encoding is given, so the file's byte order mark decides.
    load(std::nullopt);
}

TMemIniFile::TMemIniFile(const QString &FileName, TextEncoding Encoding)
    : m_fileName(FileName), m_encoding(Encoding)
{
    // The given encoding is used for reading and is already in m_encoding, so it also holds for
    // writing when there is no file yet.
    load(Encoding);
}

TMemIniFile::~TMemIniFile() = default;

TMemIniFile::TMemIniFile(TMemIniFile &&other) noexcept
    : m_fileName(std::move(other.m_fileName)),
      m_encoding(other.m_encoding),
      m_sections(std::move(other.m_sections)),
      m_modified(other.m_modified)
{
    // The source is left empty and unmodified, so it does not seem to have changes that still need
    // saving.
    other.m_sections.clear();
    other.m_modified = false;
}

// Replaces the contents with those of the file. An empty file name or a missing file gives an
// empty object and leaves m_encoding alone, which lets a new file be built up in memory.
void TMemIniFile::load(std::optional<TextEncoding> encoding)
{
    m_sections.clear();
    bool exists = false;
    const QByteArray bytes = m_fileName.isEmpty() ? QByteArray() : readWholeFile(m_fileName, exists);
    if (exists) {
        const QString text = decodeText(bytes, encoding);
        m_encoding = *encoding;
        SetStrings(splitLines(text));
    }
    // Must come last, because SetStrings marks the object as modified.
    m_modified = false;
}

// The pointer leads into m_sections and is good only until sections are added or removed.
TMemIniFile::Section *TMemIniFile::findSection(const QString &name)
{
    for (Section &s : m_sections)
        if (sameText(s.name, name))
            return &s;
    return nullptr;
}

const TMemIniFile::Section *TMemIniFile::findSection(const QString &name) const
{
    for (const Section &s : m_sections)
        if (sameText(s.name, name))
            return &s;
    return nullptr;
}

// Finds the first line whose text before the first "=" equals name, ignoring case. Lines without
// "=" do not match. Comparing the lengths first also rules out a name that is only the start of a
// longer one.
qsizetype TMemIniFile::indexOfName(const QStringList &lines, const QString &name)
{
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq >= 0 && eq == name.size() && QStringView(line).left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString TMemIniFile::ReadString(const QString &Section, const QString &Ident, const QString &Default) const
{
    if (const auto *s = findSection(Section)) {
        const qsizetype i = indexOfName(s->lines, Ident);
        // The matched name is as long as Ident, so the value begins one past it, after the "=".
        // Further "=" signs belong to the value.
        if (i >= 0)
            return s->lines.at(i).mid(Ident.size() + 1);
    }
    return Default;
}

// Sets a value in memory and creates the section at the end when it is missing. An existing line
// keeps its place but takes the spelling of Ident; a new one goes to the end of its section.
void TMemIniFile::WriteString(const QString &Section, const QString &Ident, const QString &Value)
{
    auto *s = findSection(Section);
    if (!s) {
        m_sections.append({Section, {}});
        // Fetched after the append, which may move the list's elements.
        s = &m_sections.last();
    }
    const QString line = Ident + QLatin1Char('=') + Value;
    const qsizetype i = indexOfName(s->lines, Ident);
    if (i >= 0)
        s->lines[i] = line;
    else
        s->lines.append(line);
    m_modified = true;
}

int TMemIniFile::ReadInteger(const QString &Section, const QString &Ident, int Default) const
{
    // A missing value comes back as empty text, which is no integer, so it ends in Default just
    // like unreadable text.
    QString text = ReadString(Section, Ident, QString());
    // "0x1F" becomes "$1F" and reads as 31. A bare "0x" is left alone and gives Default.
    if (text.size() > 2 && text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        text = QLatin1Char('$') + text.mid(2);
    int value;
    return iniStrToInt(text, value) ? value : Default;
}

void TMemIniFile::WriteInteger(const QString &Section, const QString &Ident, int Value)
{
    WriteString(Section, Ident, QString::number(Value));
}

bool TMemIniFile::ReadBool(const QString &Section, const QString &Ident, bool Default) const
{
    // Any integer but 0 is true. A word such as "true" is no integer and gives Default.
    return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void TMemIniFile::WriteBool(const QString &Section, const QString &Ident, bool Value)
{
    WriteString(Section, Ident, Value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TMemIniFile::ReadSection(const QString &Section, QStringList &Strings) const
{
    Strings.clear();
    if (const auto *s = findSection(Section)) {
        for (const QString &line : s->lines) {
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            // Lines without "=" have no name and are left out here, while ReadSectionValues
            // returns them too.
            if (eq >= 0)
                Strings.append(line.left(eq));
        }
    }
}

void TMemIniFile::ReadSections(QStringList &Strings) const
{
    Strings.clear();
    for (const Section &s : m_sections)
        Strings.append(s.name);
}

void TMemIniFile::ReadSectionValues(const QString &Section, QStringList &Strings) const
{
    Strings.clear();
    if (const auto *s = findSection(Section))
        Strings = s->lines;
}

bool TMemIniFile::SectionExists(const QString &Section) const
{
    return findSection(Section) != nullptr;
}

bool TMemIniFile::ValueExists(const QString &Section, const QString &Ident) const
{
    const auto *s = findSection(Section);
    return s && indexOfName(s->lines, Ident) >= 0;
}

// Removes the first line of that name. If the section holds a second one, later lookups find that.
void TMemIniFile::DeleteKey(const QString &Section, const QString &Ident)
{
    if (auto *s = findSection(Section)) {
        const qsizetype i = indexOfName(s->lines, Ident);
        if (i >= 0) {
            s->lines.removeAt(i);
            m_modified = true;
        }
    }
}

// Removes the first section of that name with its header; a repeated section further down then
// becomes the one that lookups find.
void TMemIniFile::EraseSection(const QString &Section)
{
    for (qsizetype i = 0; i < m_sections.size(); ++i) {
        if (sameText(m_sections.at(i).name, Section)) {
            m_sections.removeAt(i);
            m_modified = true;
            return;
        }
    }
}

// Drops the lines but keeps the header, so SectionExists stays true. An already empty section does
// not count as a change.
void TMemIniFile::ClearSection(const QString &Section)
{
    if (auto *s = findSection(Section)) {
        if (!s->lines.isEmpty()) {
            s->lines.clear();
            m_modified = true;
        }
    }
}

void TMemIniFile::Clear()
{
    if (!m_sections.isEmpty())
        m_modified = true;
    m_sections.clear();
}

// Gives the text form of all sections, each closed by an empty line. SetStrings skips those empty
// lines, so reading the result back adds nothing.
void TMemIniFile::GetStrings(QStringList &List) const
{
    List.clear();
    for (const Section &s : m_sections) {
        List.append(QLatin1Char('[') + s.name + QLatin1Char(']'));
        List.append(s.lines);
        List.append(QString());
    }
}

// Replaces all contents by parsing List. Blank lines, lines starting with ";" and lines before the
// first header are not stored, so they are absent from what is written later.
void TMemIniFile::SetStrings(const QStringList &List)
{
    m_sections.clear();
    Section *current = nullptr;
    for (const QString &raw : List) {
        const QString s = trimBlanks(raw);
        if (s.isEmpty() || s.at(0) == QLatin1Char(';'))
            continue;
        if (s.at(0) == QLatin1Char('[') && s.at(s.size() - 1) == QLatin1Char(']')) {
            // A repeated header starts a section of its own; lookups find the
            // first one, and both are written back.
            m_sections.append({trimBlanks(s.mid(1, s.size() - 2)), {}});
            // Taken anew after each append, because growing the list may move the sections.
            current = &m_sections.last();
            continue;
        }
        if (!current)
            continue;
        // Only the first "=" separates, and blanks around both parts go: "a = b=c" is stored as
        // "a=b=c". The lookups rely on this form without blanks before the "=".
        const qsizetype eq = s.indexOf(QLatin1Char('='));
        if (eq >= 0)
            current->lines.append(trimBlanks(s.left(eq)) + QLatin1Char('=') + trimBlanks(s.mid(eq + 1)));
        else
            current->lines.append(s);
    }
    m_modified = true;
}

// The exact bytes UpdateFile writes: every line ends in CR LF, whatever line ends the loaded file
// had.
QByteArray TMemIniFile::ToBytes() const
{
    QStringList lines;
    GetStrings(lines);
    QString text;
    for (const QString &line : std::as_const(lines)) {
        text += line;
        text += QLatin1String("\r\n");
    }
    return encodeText(text, m_encoding);
}

// Writes the whole contents whether or not they were modified, and throws on failure. The modified
// mark is cleared only after success, so a failed save still shows as unsaved.
void TMemIniFile::UpdateFile()
{
    if (m_fileName.isEmpty())
        throw EFCreateError(QStringLiteral("Cannot create file \"\". %1").arg(QString::fromLocal8Bit(std::strerror(ENOENT))),
                            ERROR_PATH_NOT_FOUND);
    int err = 0;
    bool created = false;
    if (!replaceFileContents(m_fileName, ToBytes(), err, created)) {
        const QString reason = QString::fromLocal8Bit(std::strerror(err));
        // If the writing step was not reached, the file could not be created; otherwise the error
        // arose during or after the writing.
        if (!created)
            throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(m_fileName, reason),
                                winErrorFromErrno(err));
        throw EWriteError(QStringLiteral("Error writing to \"%1\". %2").arg(m_fileName, reason), winErrorFromErrno(err));
    }
    m_modified = false;
}

} // namespace platform
