#include "platform/FormatSettings.h"

#include <vector>

namespace platform {

namespace {

// One piece of a Qt date/time picture: literal text, a field, or a time
// zone field (which the class library's pictures do not know).
struct Piece
{
    enum Kind { Literal, Field, TimeZone } kind;
    QString text;
};

bool IsAsciiLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

void AppendLiteral(std::vector<Piece> &pieces, const QString &text)
{
    if (!pieces.empty() && pieces.back().kind == Piece::Literal)
        pieces.back().text += text;
    else
        pieces.push_back({Piece::Literal, text});
}

// Splits a Qt picture into pieces and translates its fields into the class
// library's letters. WidenYear turns a two-digit year into four digits.
std::vector<Piece> ParseQtPicture(const QString &fmt, bool widenYear)
{
    std::vector<Piece> pieces;
    const qsizetype n = fmt.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = fmt.at(i);
        if (c == u'\'') {
            // '' is a quote character; 'text' is literal text in which ''
            // stands for a quote character too.
            if (i + 1 < n && fmt.at(i + 1) == u'\'') {
                AppendLiteral(pieces, QStringLiteral("'"));
                i += 2;
                continue;
            }
            QString text;
            ++i;
            while (i < n) {
                if (fmt.at(i) == u'\'') {
                    if (i + 1 < n && fmt.at(i + 1) == u'\'') {
                        text += u'\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                text += fmt.at(i++);
            }
            AppendLiteral(pieces, text);
            continue;
        }
        qsizetype run = 1;
        while (i + run < n && fmt.at(i + run) == c)
            ++run;
        const char16_t u = c.unicode();
        switch (u) {
        case u'd':
            pieces.push_back({Piece::Field, QString(qMin<qsizetype>(run, 4), u'd')});
            break;
        case u'M':
            pieces.push_back({Piece::Field, QString(qMin<qsizetype>(run, 4), u'm')});
            break;
        case u'y':
            pieces.push_back({Piece::Field, (run == 2 && !widenYear) ? QStringLiteral("yy") : QStringLiteral("yyyy")});
            break;
        case u'h':
        case u'H':
            pieces.push_back({Piece::Field, QString(qMin<qsizetype>(run, 2), u'h')});
            break;
        case u'm':
            pieces.push_back({Piece::Field, QString(qMin<qsizetype>(run, 2), u'n')});
            break;
        case u's':
            pieces.push_back({Piece::Field, QString(qMin<qsizetype>(run, 2), u's')});
            break;
        case u'z':
            pieces.push_back({Piece::Field, run >= 3 ? QStringLiteral("zzz") : QStringLiteral("z")});
            break;
        case u't':
            pieces.push_back({Piece::TimeZone, QString()});
            break;
        case u'A':
        case u'a':
            // "AP", "ap", "A" and "a" all name the AM/PM designator.
            run = 1;
            if (i + 1 < n && (fmt.at(i + 1) == u'P' || fmt.at(i + 1) == u'p'))
                run = 2;
            pieces.push_back({Piece::Field, QStringLiteral("ampm")});
            break;
        default:
            AppendLiteral(pieces, QString(run, c));
            break;
        }
        i += run;
    }
    return pieces;
}

// Writes literal text so that the class library takes it literally: ASCII
// letters go into double quotes, quote characters into the other quotes.
QString QuoteLiteral(const QString &text)
{
    QString out;
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (IsAsciiLetter(c)) {
            qsizetype j = i;
            while (j < text.size() && IsAsciiLetter(text.at(j)))
                ++j;
            out += u'"' + text.mid(i, j - i) + u'"';
            i = j;
            continue;
        }
        if (c == u'"')
            out += QStringLiteral("'\"'");
        else if (c == u'\'')
            out += QStringLiteral("\"'\"");
        else
            out += c;
        ++i;
    }
    return out;
}

// A Qt date/time picture in the class library's letters; time zone fields
// (with the blanks or parentheses around them) are dropped.
QString ConvertQtPicture(const QString &fmt, bool widenYear = false)
{
    std::vector<Piece> pieces = ParseQtPicture(fmt, widenYear);
    for (size_t k = 0; k < pieces.size(); ++k) {
        if (pieces[k].kind != Piece::TimeZone)
            continue;
        Piece *before = k > 0 && pieces[k - 1].kind == Piece::Literal ? &pieces[k - 1] : nullptr;
        Piece *after = k + 1 < pieces.size() && pieces[k + 1].kind == Piece::Literal ? &pieces[k + 1] : nullptr;
        if (before && after && before->text.endsWith(u'(') && after->text.startsWith(u')')) {
            before->text.chop(1);
            after->text.remove(0, 1);
        }
    }
    QString out;
    for (const Piece &p : pieces) {
        if (p.kind == Piece::Field)
            out += p.text;
        else if (p.kind == Piece::Literal)
            out += QuoteLiteral(p.text);
    }
    return out.trimmed();
}

// The first separator character between the fields of a Qt picture: a
// character outside quotes that is neither a letter, a digit, a blank nor
// an invisible formatting mark; Default when there is none.
QChar PictureSeparator(const QString &fmt, QChar Default)
{
    for (const Piece &p : ParseQtPicture(fmt, false)) {
        if (p.kind != Piece::Literal)
            continue;
        for (const QChar c : p.text) {
            if (c.isLetterOrNumber() || c.isSpace() || c.category() == QChar::Other_Format)
                continue;
            return c;
        }
    }
    return Default;
}

QChar FirstChar(const QString &s, QChar Default)
{
    return s.isEmpty() ? Default : s.at(0);
}

void FillNames(TFormatSettings &fs, const QLocale &locale)
{
    for (int m = 1; m <= 12; ++m) {
        fs.ShortMonthNames[m - 1] = locale.standaloneMonthName(m, QLocale::ShortFormat);
        fs.LongMonthNames[m - 1] = locale.standaloneMonthName(m, QLocale::LongFormat);
    }
    // Qt counts Monday 1 to Sunday 7; the class library starts with Sunday.
    for (int d = 0; d < 7; ++d) {
        const int qtDay = d == 0 ? 7 : d;
        fs.ShortDayNames[d] = locale.standaloneDayName(qtDay, QLocale::ShortFormat);
        fs.LongDayNames[d] = locale.standaloneDayName(qtDay, QLocale::LongFormat);
    }
}

// Windows primary language identifiers and their two-letter codes.
struct LanguageId
{
    uint16_t id;
    const char *code;
};

constexpr LanguageId kLanguages[] = {
    {1, "ar"},   {2, "bg"},   {3, "ca"},   {4, "zh"},   {5, "cs"},   {6, "da"},   {7, "de"},
    {8, "el"},   {9, "en"},   {10, "es"},  {11, "fi"},  {12, "fr"},  {14, "hu"},  {15, "is"},
    {16, "it"},  {17, "ja"},  {18, "ko"},  {19, "nl"},  {20, "no"},  {21, "pl"},  {22, "pt"},
    {23, "rm"},  {24, "ro"},  {25, "ru"},  {26, "hr"},  {27, "sk"},  {28, "sq"},  {29, "sv"},
    {30, "th"},  {31, "tr"},  {32, "ur"},  {33, "id"},  {34, "uk"},  {35, "be"},  {36, "sl"},
    {37, "et"},  {38, "lv"},  {39, "lt"},  {41, "fa"},  {42, "vi"},  {43, "hy"},  {47, "mk"},
    {48, "st"},  {51, "ve"},  {52, "xh"},  {53, "zu"},  {54, "af"},  {55, "ka"},  {56, "fo"},
    {57, "hi"},  {58, "mt"},  {59, "se"},  {60, "ga"},  {63, "kk"},  {64, "ky"},  {65, "sw"},
    {66, "tk"},  {67, "uz"},  {68, "tt"},  {70, "pa"},  {72, "or"},  {73, "ta"},  {79, "sa"},
    {80, "mn"},  {81, "bo"},  {82, "cy"},  {84, "lo"},  {86, "gl"},  {97, "ne"},  {98, "fy"},
    {99, "ps"},  {106, "yo"}, {110, "lb"}, {114, "om"}, {119, "so"}, {120, "ii"}, {128, "ug"},
    {129, "mi"}, {131, "co"}, {136, "wo"}, {145, "gd"}, {146, "ku"},
};

// The sub-language of a language's default locale (1 for most).
uint32_t DefaultSubLanguage(uint16_t id)
{
    switch (id) {
    case 4:  // zh: zh-CN
    case 60: // ga: ga-IE
        return 2;
    case 10: // es: es-ES (modern sort)
        return 3;
    default:
        return 1;
    }
}

TFormatSettings CSettings()
{
    TFormatSettings fs;
    FillNames(fs, QLocale::c());
    return fs;
}

} // namespace

TFormatSettings formatSettingsForLocale(const QLocale &locale)
{
    if (locale.language() == QLocale::C)
        return CSettings();

    TFormatSettings fs;
    fs.DecimalSeparator = FirstChar(locale.decimalPoint(), u'.');
    fs.ThousandSeparator = FirstChar(locale.groupSeparator(), u',');

    const QString shortDate = locale.dateFormat(QLocale::ShortFormat);
    const QString shortTime = locale.timeFormat(QLocale::ShortFormat);
    fs.DateSeparator = PictureSeparator(shortDate, u'/');
    fs.TimeSeparator = PictureSeparator(shortTime, u':');
    // Short dates are written to settings and logs and read back: always
    // with four-digit years.
    fs.ShortDateFormat = ConvertQtPicture(shortDate, true);
    fs.LongDateFormat = ConvertQtPicture(locale.dateFormat(QLocale::LongFormat));
    fs.ShortTimeFormat = ConvertQtPicture(shortTime);
    fs.LongTimeFormat = ConvertQtPicture(locale.timeFormat(QLocale::LongFormat));
    fs.TimeAMString = locale.amText();
    fs.TimePMString = locale.pmText();
    FillNames(fs, locale);
    return fs;
}

TFormatSettings defaultFormatSettings()
{
    return formatSettingsForLocale(QLocale::system());
}

TFormatSettings formatSettingsForLcid(uint32_t lcid)
{
    const QString name = localeNameFromLcid(lcid);
    if (name.isEmpty())
        return defaultFormatSettings();
    return formatSettingsForLocale(QLocale(name));
}

uint32_t lcidFromLocaleName(const QString &name)
{
    QString language = name.trimmed().toLower();
    for (qsizetype i = 0; i < language.size(); ++i) {
        const QChar c = language.at(i);
        if (c == u'-' || c == u'_' || c == u'.' || c == u'@') {
            language.truncate(i);
            break;
        }
    }
    if (language == u"nb")
        language = QStringLiteral("no");
    if (language == u"nn")
        return 0x0814;
    for (const LanguageId &l : kLanguages)
        if (language == QLatin1String(l.code))
            return (DefaultSubLanguage(l.id) << 10) | l.id;
    return 0;
}

QString localeNameFromLcid(uint32_t lcid)
{
    const uint32_t primary = lcid & 0x3FF;
    if (primary == 0)
        return QString();
    for (const LanguageId &l : kLanguages)
        if (l.id == primary)
            return QString::fromLatin1(l.code);
    return QString();
}

QStringList knownLanguageCodes()
{
    QStringList codes;
    for (const LanguageId &l : kLanguages)
        codes.append(QString::fromLatin1(l.code));
    return codes;
}

int shortDateOrder(const TFormatSettings &settings)
{
    const QString &f = settings.ShortDateFormat;
    QChar quote;
    for (const QChar c : f) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'"' || c == u'\'') {
            quote = c;
            continue;
        }
        switch (c.toLower().unicode()) {
        case u'm':
            return 0;
        case u'd':
            return 1;
        case u'y':
            return 2;
        default:
            break;
        }
    }
    return 2;
}

} // namespace platform
