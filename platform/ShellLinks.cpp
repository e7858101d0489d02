/*
 * Stores shortcuts as desktop entry files and reads them back. Writing checks the fields, builds
 * the whole text with desktopEntryText and replaces the file in one go; reading loads the whole
 * file and hands it to parseDesktopEntry. The command line passes through two layers, Exec quoting
 * inside and value escaping outside, and reading must undo them in the opposite order. Target and
 * arguments are also kept as given in X-Karvel keys, so the Exec line is parsed only for entries
 * without them. Results are HRESULT numbers, 0 for success.
 */
#include "platform/ShellLinks.h"

#include "platform/ErrorCodes.h"
#include "platform/FileSystem.h"

#include <QFileInfo>
#include <QHash>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// The general failure code, used for a file that could be read but holds no desktop entry.
constexpr int32_t E_FAIL_HR = static_cast<int32_t>(0x80004005u);

// Puts a Windows error number into the Win32 range of HRESULT: 3 becomes 0x80070003, which is
// negative as an int32_t. 0 stays 0, so success is not turned into a failure.
int32_t hresultFromWinError(uint32_t code)
{
    if (code == 0)
        return 0;
    return static_cast<int32_t>(0x80070000u | (code & 0xFFFFu));
}

int32_t hresultFromErrno(int err)
{
    uint32_t code = winErrorFromErrno(err);
    // This is reached only after a call has failed, so an errno that maps to no Windows error
    // still has to come out as a failure.
    if (code == ERROR_SUCCESS)
        code = ERROR_INVALID_FUNCTION;
    return hresultFromWinError(code);
}

const QString kDesktopSuffix = QStringLiteral(".desktop");
const QString kGroup = QStringLiteral("Desktop Entry");

// The general escaping of string values: backslash, line breaks and tabs
// always; blanks at either end, which readers would otherwise trim.
QString escapeValue(const QString &value)
{
    int lead = 0;
    while (lead < value.size() && value.at(lead) == QLatin1Char(' '))
        ++lead;
    // The backward scan stops at lead, so a value of blanks only is covered by the leading part
    // and escaped completely. Blanks in the middle stay: " a b " becomes "\sa b\s".
    int trail = value.size();
    while (trail > lead && value.at(trail - 1) == QLatin1Char(' '))
        --trail;
    QString out;
    out.reserve(value.size() + 8);
    for (int i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == QLatin1Char(' ') && (i < lead || i >= trail))
            out += QLatin1String("\\s");
        else if (c == QLatin1Char('\\'))
            out += QLatin1String("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QLatin1String("\\n");
        else if (c == QLatin1Char('\r'))
            out += QLatin1String("\\r");
        else if (c == QLatin1Char('\t'))
            out += QLatin1String("\\t");
        else
            out += c;
    }
    return out;
}

// A character no value of a desktop entry can hold: a control character
// other than tab, line feed and carriage return (which have escapes), and
// DEL. There is no escape for them, and written raw they are not text.
bool unwritable(const QString &value)
{
    for (const QChar c : value) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != '\t' && u != '\n' && u != '\r') || u == 0x7F)
            return true;
    }
    return false;
}

QString unescapeValue(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (int i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A backslash at the very end has no partner and is kept as an ordinary character.
        if (c != QLatin1Char('\\') || i + 1 >= value.size()) {
            out += c;
            continue;
        }
        // Both characters of a pair are consumed together, so two backslashes followed by "n" give
        // one backslash and an "n", not a line break. Separate replacements run one after another
        // would get this wrong.
        const QChar n = value.at(++i);
        switch (n.unicode()) {
        case 's': out += QLatin1Char(' '); break;
        case 'n': out += QLatin1Char('\n'); break;
        case 'r': out += QLatin1Char('\r'); break;
        case 't': out += QLatin1Char('\t'); break;
        case '\\': out += QLatin1Char('\\'); break;
        default:
            // Not a general escape (e.g. "\;" of list values): keep it.
            out += QLatin1Char('\\');
            out += n;
            break;
        }
    }
    return out;
}

bool isBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

// Characters that force an Exec argument into double quotes.
bool isExecReserved(QChar c)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    return reserved.contains(c);
}

// Builds one argument of an Exec line, which parseExecLine can take apart again. An empty argument
// needs quotes, as it would otherwise vanish between the blanks. A text like a"b becomes "a\"b",
// while 50% becomes 50%% without quotes.
QString quoteExecArgument(const QString &arg)
{
    bool needQuotes = arg.isEmpty();
    for (const QChar c : arg)
        needQuotes = needQuotes || isExecReserved(c);
    QString out;
    if (needQuotes)
        out += QLatin1Char('"');
    for (const QChar c : arg) {
        // Each of these four characters is also reserved, so its presence has already forced the
        // quotes; no backslash is ever added outside them.
        if (needQuotes && (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$')
                           || c == QLatin1Char('\\')))
            out += QLatin1Char('\\');
        // A literal percent sign must not read as a field code.
        if (c == QLatin1Char('%'))
            out += QLatin1Char('%');
        out += c;
    }
    if (needQuotes)
        out += QLatin1Char('"');
    return out;
}

// "%%" -> "%"; field codes (%f, %U, ...) vanish, as no file is passed.
QString expandFieldCodes(const QString &token)
{
    QString out;
    for (int i = 0; i < token.size(); ++i) {
        // Both characters of a pair are skipped at once, so "%%f" gives "%f" and the "f" is not
        // taken for a field code. A single "%" at the end has no partner and stays.
        if (token.at(i) == QLatin1Char('%') && i + 1 < token.size()) {
            if (token.at(i + 1) == QLatin1Char('%'))
                out += QLatin1Char('%');
            ++i;
            continue;
        }
        out += token.at(i);
    }
    return out;
}

// Only the last suffix is dropped: "My.App.desktop" is shown as "My.App".
QString linkDisplayName(const QString &fileName)
{
    return QFileInfo(fileName).completeBaseName();
}

} // namespace

QString shellLinkFileName(const QString &linkName)
{
    // Lets callers go on using Windows link names: "Tool.LNK" becomes "Tool.desktop". Other names
    // pass unchanged, even without a suffix.
    if (linkName.endsWith(QLatin1String(".lnk"), Qt::CaseInsensitive))
        return linkName.left(linkName.size() - 4) + kDesktopSuffix;
    return linkName;
}

QStringList splitArguments(const QString &arguments)
{
    QStringList result;
    QString current;
    // Tracks whether an argument has begun, separately from its text, so that "" yields an empty
    // argument instead of none.
    bool inArg = false;
    bool quoted = false;
    for (int i = 0; i < arguments.size(); ++i) {
        const QChar c = arguments.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                // A doubled quote inside quotes is one literal quote, and both are consumed here:
                // "b ""c"" d" gives the single argument b "c" d.
                if (i + 1 < arguments.size() && arguments.at(i + 1) == QLatin1Char('"')) {
                    current += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                current += c;
            }
        } else if (isBlank(c)) {
            if (inArg) {
                result << current;
                current.clear();
                inArg = false;
            }
        } else {
            inArg = true;
            if (c == QLatin1Char('"'))
                quoted = true;
            else
                current += c;
        }
    }
    // The last argument has no blank behind it to close it. An unclosed quote ends here too, with
    // its text kept.
    if (inArg)
        result << current;
    return result;
}

// The counterpart of splitArguments: splitting the result gives the same list again. Only blanks,
// tabs, quotes and emptiness need quoting, since nothing else is special to the splitter; say "hi"
// becomes "say ""hi""".
QString joinArguments(const QStringList &arguments)
{
    QStringList parts;
    for (const QString &arg : arguments) {
        const bool quote = arg.isEmpty() || arg.contains(QLatin1Char(' ')) || arg.contains(QLatin1Char('\t'))
                           || arg.contains(QLatin1Char('"'));
        if (quote) {
            QString inner = arg;
            inner.replace(QLatin1String("\""), QLatin1String("\"\""));
            parts << QLatin1Char('"') + inner + QLatin1Char('"');
        } else {
            parts << arg;
        }
    }
    return parts.join(QLatin1Char(' '));
}

QString execLine(const QString &program, const QStringList &arguments)
{
    QStringList parts;
    parts << quoteExecArgument(program);
    for (const QString &arg : arguments)
        parts << quoteExecArgument(arg);
    return parts.join(QLatin1Char(' '));
}

// Cuts an Exec line into program and arguments, undoing quoteExecArgument. The value escaping must
// be gone already, because backslashes are read here as part of the quoting.
QStringList parseExecLine(const QString &exec)
{
    QStringList result;
    int i = 0;
    const int n = exec.size();
    while (i < n) {
        while (i < n && isBlank(exec.at(i)))
            ++i;
        if (i >= n)
            break;
        QString token;
        bool wasQuoted = false;
        // One token may mix quoted and bare pieces, and only a blank outside quotes ends it: a"b
        // c"d is the single argument ab cd.
        while (i < n && !isBlank(exec.at(i))) {
            const QChar c = exec.at(i);
            if (c == QLatin1Char('"')) {
                wasQuoted = true;
                ++i;
                while (i < n && exec.at(i) != QLatin1Char('"')) {
                    // Only the four characters that quoteExecArgument escapes lose their
                    // backslash; before anything else it is kept as text.
                    if (exec.at(i) == QLatin1Char('\\') && i + 1 < n) {
                        const QChar e = exec.at(i + 1);
                        if (e == QLatin1Char('"') || e == QLatin1Char('`') || e == QLatin1Char('$')
                            || e == QLatin1Char('\\')) {
                            token += e;
                            i += 2;
                            continue;
                        }
                    }
                    token += exec.at(i++);
                }
                // With the closing quote missing, the text runs to the end of the line, and i must
                // not step past n.
                if (i < n)
                    ++i; // closing quote
            } else {
                token += c;
                ++i;
            }
        }
        // Expansion follows the unquoting, because percent signs are doubled inside quotes as
        // well. A bare %f is then dropped, while "" and "%f" stay as empty arguments, since the
        // quotes show that an argument was meant.
        const QString expanded = expandFieldCodes(token);
        // An argument that was only a field code stands for files we never pass.
        if (expanded.isEmpty() && !wasQuoted && !token.isEmpty())
            continue;
        result << expanded;
    }
    return result;
}

QByteArray desktopEntryText(const QString &name, const ShellLink &link)
{
    QString text;
    // Every value goes through escapeValue here, so a line break inside a field cannot start a new
    // key line.
    auto line = [&text](const char *key, const QString &value) {
        text += QLatin1String(key) + QLatin1Char('=') + escapeValue(value) + QLatin1Char('\n');
    };
    text += QLatin1String("[Desktop Entry]\n");
    line("Type", QStringLiteral("Application"));
    line("Name", name);
    if (!link.description.isEmpty())
        line("Comment", link.description);
    // Quoting comes first and the value escaping on top, so backslashes are doubled twice: the
    // argument a\b is quoted as "a\\b" and stored as "a\\\\b".
    line("Exec", execLine(link.target, splitArguments(link.arguments)));
    if (!link.workDir.isEmpty())
        line("Path", link.workDir);
    if (!link.iconFile.isEmpty())
        line("Icon", link.iconFile);
    // Keeps the target free of Exec quoting. Its presence also tells parseDesktopEntry to take
    // target and arguments from these keys.
    line("X-Karvel-Target", link.target);
    if (!link.arguments.isEmpty())
        line("X-Karvel-Arguments", link.arguments);
    // The index counts only together with an icon file; when the line is left out, reading gives
    // 0.
    if (!link.iconFile.isEmpty())
        line("X-Karvel-IconIndex", QString::number(link.iconIndex));
    if (link.runAsAdmin)
        line("X-Karvel-RunAsAdmin", QStringLiteral("true"));
    return text.toUtf8();
}

bool parseDesktopEntry(const QByteArray &text, ShellLink &link)
{
    // Cleared before anything is parsed, so a text without the group leaves an empty link and no
    // old fields.
    link = ShellLink();
    QHash<QString, QString> values;
    bool inGroup = false;
    bool found = false;
    bool done = false;
    const QStringList lines = QString::fromUtf8(text).split(QLatin1Char('\n'));
    for (QString line : lines) {
        if (done)
            break;
        // Splitting at line feeds leaves the carriage return of a CRLF file on the line.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')))
            continue;
        if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'))) {
            // Only the first "[Desktop Entry]" group counts; actions follow it.
            if (inGroup)
                done = true;
            inGroup = trimmed.mid(1, trimmed.size() - 2) == kGroup;
            found = found || inGroup;
            continue;
        }
        if (!inGroup)
            continue;
        // The first equals sign separates, so a value may hold more of them: "Exec=env A=1 app"
        // keeps "env A=1 app".
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString key = line.left(eq).trimmed();
        // The first of several equal keys wins. Trimming must come before unescaping, or the outer
        // blanks stored as "\s" would be lost again.
        if (!values.contains(key))
            values.insert(key, unescapeValue(line.mid(eq + 1).trimmed()));
    }
    // The group header alone makes a valid entry; keys that are absent leave their fields empty, 0
    // or false.
    if (!found)
        return false;

    if (values.contains(QStringLiteral("X-Karvel-Target"))) {
        link.target = values.value(QStringLiteral("X-Karvel-Target"));
        link.arguments = values.value(QStringLiteral("X-Karvel-Arguments"));
    } else {
        QStringList argv = parseExecLine(values.value(QStringLiteral("Exec")));
        if (!argv.isEmpty())
            link.target = argv.takeFirst();
        // The arguments become one string again, in the quoting that splitArguments understands,
        // not that of the Exec line.
        link.arguments = joinArguments(argv);
    }
    link.workDir = values.value(QStringLiteral("Path"));
    link.description = values.value(QStringLiteral("Comment"));
    link.iconFile = values.value(QStringLiteral("Icon"));
    // toInt gives 0 for a missing or non-numeric text.
    link.iconIndex = values.value(QStringLiteral("X-Karvel-IconIndex")).toInt();
    link.runAsAdmin = values.value(QStringLiteral("X-Karvel-RunAsAdmin")) == QLatin1String("true");
    return true;
}

int32_t writeShellLink(const QString &linkName, const ShellLink &link)
{
    const QString fileName = shellLinkFileName(linkName);
    if (fileName.isEmpty() || link.target.isEmpty())
        return hresultFromWinError(ERROR_INVALID_PARAMETER);
    const QFileInfo info(fileName);
    // The folder has to exist already, as it is not created here. A relative name is looked up
    // from the current folder.
    if (!QFileInfo(info.absolutePath()).isDir())
        return hresultFromWinError(ERROR_PATH_NOT_FOUND);
    // All texts that go into the file are checked before it is touched, so a refused field leaves
    // an existing shortcut as it was.
    for (const QString &value : {linkDisplayName(fileName), link.target, link.arguments, link.workDir, link.description,
                                 link.iconFile})
        if (unwritable(value))
            return hresultFromWinError(ERROR_INVALID_NAME);

    const QByteArray text = desktopEntryText(linkDisplayName(fileName), link);
    // Written beside the launcher under a hidden name and renamed over it, so
    // the desktop never sees half a file and an old shortcut survives a failure.
    const int err = replaceFileErrno(fileName, [&](int fd) {
        qsizetype written = 0;
        // write may take fewer bytes than offered, so the loop goes on from where it stopped. A
        // signal that interrupts it is no failure and the call is repeated.
        while (written < text.size()) {
            const ssize_t n = ::write(fd, text.constData() + written, size_t(text.size() - written));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return errno;
            }
            written += n;
        }
        // fchmod sets the mode regardless of the umask, with the execute bit for everyone. Its
        // failure counts like a failed write, and 0 reports success to replaceFileErrno.
        return fchmod(fd, 0755) != 0 ? errno : 0;
    });
    return err ? hresultFromErrno(err) : 0;
}

int32_t readShellLink(const QString &linkName, ShellLink &link)
{
    link = ShellLink();
    const QString fileName = shellLinkFileName(linkName);
    if (fileName.isEmpty())
        return hresultFromWinError(ERROR_INVALID_PARAMETER);
    const QByteArray native = QFile::encodeName(fileName);
    // O_CLOEXEC keeps the descriptor out of programs that another thread may start meanwhile.
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return hresultFromErrno(errno);
    QByteArray text;
    char buffer[4096];
    int err = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // Saved at once, because close may overwrite errno. Text read before the error is not
            // parsed, so the link stays empty.
            err = errno;
            break;
        }
        if (n == 0)
            break;
        text.append(buffer, n);
    }
    ::close(fd);
    if (err)
        return hresultFromErrno(err);
    if (!parseDesktopEntry(text, link))
        return E_FAIL_HR;
    return 0;
}

} // namespace platform
