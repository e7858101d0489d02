#include "foundation/PathUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace {

// Index of the "." that starts the extension of the last name, -1 if none.
qsizetype ExtDotIndex(const QString &Name)
{
    const qsizetype dot = Name.lastIndexOf(u'.');
    if (dot < 0)
        return -1;
    const qsizetype delim = Name.lastIndexOf(PathDelim);
    return dot > delim ? dot : -1;
}

// Path as the name it denotes: doubled delimiters are one, "." levels
// are dropped ("/data//tb/./x/" is "/data/tb/x/"); ".." is kept, as it
// may cross a symbolic link. A trailing delimiter stays; "" stays "".
QString CleanDelimiters(const QString &Path)
{
    if (Path.isEmpty())
        return Path;
    const bool absolute = Path.startsWith(PathDelim);
    QStringList parts = Path.split(PathDelim, Qt::SkipEmptyParts);
    parts.removeAll(QStringLiteral("."));
    if (parts.isEmpty())
        return absolute ? QString(PathDelim) : QStringLiteral(".");
    QString result = parts.join(PathDelim);
    if (absolute)
        result.prepend(PathDelim);
    const bool trailing = Path.endsWith(PathDelim) || Path.endsWith(QLatin1String("/.")) || Path == u".";
    if (trailing)
        result += PathDelim;
    return result;
}

QString WithoutLeadingDot(const QString &Ext)
{
    return Ext.startsWith(u'.') ? Ext.mid(1) : Ext;
}

} // namespace

QString AddPathDelimiter(const QString &S)
{
    if (S.isEmpty() || S.endsWith(PathDelim))
        return S;
    return S + PathDelim;
}

QString JoinPath(const QString &Dir, const QString &Name)
{
    if (Name.isEmpty())
        return Dir;
    if (Dir.isEmpty())
        return Name;
    return AddPathDelimiter(Dir) + Name;
}

QString GetParentDir(const QString &Path)
{
    QString s(Path);
    if (s.size() > 1 && s.endsWith(PathDelim))
        s.chop(1);
    const qsizetype delim = s.lastIndexOf(PathDelim);
    if (delim < 0)
        return s;
    qsizetype end = delim;
    while (end > 0 && s.at(end - 1) == PathDelim)
        --end;
    if (end == 0)
        return QString(PathDelim);
    return s.left(end);
}

QString ExtractExt(const QString &Name)
{
    const qsizetype dot = ExtDotIndex(Name);
    return dot < 0 ? QString() : Name.mid(dot + 1);
}

QString RemoveExt(const QString &Name)
{
    const qsizetype dot = ExtDotIndex(Name);
    return dot < 0 ? Name : Name.left(dot);
}

QString ChangeExt(const QString &Name, const QString &Ext)
{
    if (Name.isEmpty())
        return QString();
    QString result = RemoveExt(Name);
    const QString ext = WithoutLeadingDot(Ext);
    if (!ext.isEmpty())
        result += u'.' + ext;
    return result;
}

QString AddExt(const QString &Name, const QString &Ext, int Mode)
{
    if (Name.isEmpty() || Ext.isEmpty())
        return Name;
    if (Mode == 1)
        return ChangeExt(Name, Ext);
    if (Mode == 0 && ExtDotIndex(Name) >= 0 && ExtractExt(Name) == WithoutLeadingDot(Ext))
        return Name;
    QString result(Name);
    if (result.endsWith(u'.'))
        result.chop(1);
    if (Ext.startsWith(u'.'))
        return result + Ext;
    return result + u'.' + Ext;
}

QString CompleteFileName(const QString &DefDir, const QString &Name, const QString &DefExt)
{
    // An empty name becomes the default folder plus the bare extension, so
    // that "/ini:" without a value names a file the error can show.
    QString result(Name);
    const QString ext = WithoutLeadingDot(DefExt);
    // Only the last name decides: folders such as "~/.config" hold dots.
    const QString lastName = result.mid(result.lastIndexOf(PathDelim) + 1);
    if (!ext.isEmpty() && !lastName.contains(u'.'))
        result += u'.' + ext;
    if (IsAbsolutePath(result) || DefDir.isEmpty())
        return result;
    return AddPathDelimiter(DefDir) + result;
}

bool IsSameDir(const QString &Dir1, const QString &Dir2)
{
    return AddPathDelimiter(CleanDelimiters(Dir1)) == AddPathDelimiter(CleanDelimiters(Dir2));
}

bool IsEqualDir(const QString &Dir1, const QString &Dir2)
{
    return !Dir1.isEmpty() && IsSameDir(Dir1, Dir2);
}

bool IsSubDir(const QString &Dir, const QString &Path)
{
    return !Dir.isEmpty()
           && AddPathDelimiter(CleanDelimiters(Path)).startsWith(AddPathDelimiter(CleanDelimiters(Dir)));
}

bool IsAbsolutePath(const QString &Path)
{
    return Path.startsWith(PathDelim);
}

QString MakeRelativePath(const QString &BaseDir, const QString &Path)
{
    if (IsSameDir(BaseDir, Path))
        return QString();
    // Taken from the cleaned forms: cutting the base's length off the path
    // as written could leave "/Profiles/x" of "/data/tb//Profiles/x", an
    // absolute path that points elsewhere.
    if (IsSubDir(BaseDir, Path)) {
        const QString rest = CleanDelimiters(Path).mid(AddPathDelimiter(CleanDelimiters(BaseDir)).size());
        return rest == u"/" ? QString() : rest;
    }
    return Path;
}

QString MakeAbsolutePath(const QString &BaseDir, const QString &Path)
{
    if (IsAbsolutePath(Path))
        return Path;
    return AddPathDelimiter(BaseDir) + Path;
}

QString ExpandPath(const QString &Path)
{
    if (Path.isEmpty() || IsAbsolutePath(Path))
        return Path;
    QString full = QDir::cleanPath(AddPathDelimiter(QDir::currentPath()) + Path);
    if (Path.endsWith(PathDelim))
        full = AddPathDelimiter(full);
    return full;
}

QString GetExistingDir(const QString &Path, const QString &Default)
{
    if (!IsAbsolutePath(Path))
        return Default;
    QString dir(Path);
    for (;;) {
        if (QFileInfo(dir).isDir())
            return dir;
        const QString parent = GetParentDir(dir);
        if (parent == dir)
            return Default;
        dir = parent;
    }
}

bool IsValidFileName(const QString &Name)
{
    for (const QChar c : Name) {
        const char16_t u = c.unicode();
        if (u < 0x20)
            return false;
        switch (u) {
        case u'"': case u'*': case u'/': case u':': case u'<':
        case u'>': case u'?': case u'\\': case u'|':
            return false;
        default:
            break;
        }
    }
    return true;
}

QString ReplaceInvalidChars(const QString &Name, QChar Ch)
{
    QString result(Name);
    for (QChar &c : result)
        if (!IsValidFileName(QString(c)))
            c = Ch;
    return result;
}

bool NotSpecialDir(const QString &Name)
{
    return Name != u"." && Name != u"..";
}

QString ShortenPath(const QString &Path, int MaxLen)
{
    if (Path.size() <= MaxLen)
        return Path;
    const QString dots = QStringLiteral("...");
    // Callers size their labels and columns by MaxLen, so the result never
    // exceeds it: with no room for a name, the dots alone say that a path
    // was cut.
    if (MaxLen <= 3)
        return dots.left(qMax(MaxLen, 0));
    const QString tail = dots + Path.right(MaxLen - 3);

    // The delimiter before the last name (a trailing delimiter belongs to
    // that name).
    qsizetype from = Path.size() - 1;
    if (Path.endsWith(PathDelim))
        --from;
    const qsizetype last = from < 0 ? -1 : Path.lastIndexOf(PathDelim, from);
    if (last < 0)
        return tail;
    const QString end = Path.mid(last);

    // Replace ever more levels before the last name by "...", keeping as
    // many first levels as fit; the start of the path is the last try.
    qsizetype q = last;
    while (q >= 0) {
        q = q == 0 ? -1 : Path.lastIndexOf(PathDelim, q - 1);
        const QString candidate = Path.left(q + 1) + dots + end;
        if (candidate.size() <= MaxLen)
            return candidate;
    }
    return tail;
}
