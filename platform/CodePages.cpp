/*
 * Converts between QString and bytes in a numbered code page, using iconv with UTF-16LE as the
 * fixed form on the text side. The number is turned into a converter name, a Converter owns the
 * opened handle for one call, and the loops drain it through a 64 KB buffer. Decoding replaces bad
 * input and goes on, while encoding gives up at the first failure. The caller's output is assigned
 * only on success.
 */
#include "platform/CodePages.h"

#include <cerrno>
#include <iconv.h>
#include <vector>

namespace platform {

namespace {

struct NamedCodePage
{
    uint32_t Number;
    const char *Name;
};

// Code pages whose converter is not called "CP<number>".
const NamedCodePage NamedCodePages[] = {
    {CP_UTF16LE, "UTF-16LE"},   {CP_UTF16BE, "UTF-16BE"},   {20866, "KOI8-R"},
    {21866, "KOI8-U"},          {28591, "ISO-8859-1"},      {28592, "ISO-8859-2"},
    {28593, "ISO-8859-3"},      {28594, "ISO-8859-4"},      {28595, "ISO-8859-5"},
    {28596, "ISO-8859-6"},      {28597, "ISO-8859-7"},      {28598, "ISO-8859-8"},
    {28599, "ISO-8859-9"},      {28603, "ISO-8859-13"},     {28605, "ISO-8859-15"},
    {CP_UTF7, "UTF-7"},         {CP_UTF8, "UTF-8"},
};

// Owns one converter to UTF-16LE, or from it with ToCodePage.
class Converter
{
public:
    // iconv_open() takes the target first and the source second, hence the swapped arguments in
    // the two branches.
    explicit Converter(uint32_t codePage, bool ToCodePage = false)
        : m_cd(ToCodePage ? iconv_open(codePageConverterName(codePage).constData(), "UTF-16LE")
                          : iconv_open("UTF-16LE", codePageConverterName(codePage).constData()))
    {
    }
    ~Converter()
    {
        if (valid())
            iconv_close(m_cd);
    }
    // A copy would close the same handle a second time.
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;

    // iconv_open() reports failure as -1 cast to the handle type, not as null.
    bool valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
    iconv_t handle() const { return m_cd; }

private:
    iconv_t m_cd;
};

} // namespace

QByteArray codePageConverterName(uint32_t codePage)
{
    for (const NamedCodePage &cp : NamedCodePages) {
        if (cp.Number == codePage)
            return QByteArray(cp.Name);
    }
    // A number outside the table still gets a name, for example 1252 gives "CP1252"; whether it
    // exists shows only when iconv opens it.
    return QByteArray("CP") + QByteArray::number(codePage);
}

bool codePageAvailable(uint32_t codePage)
{
    return codePage != 0 && Converter(codePage).valid();
}

bool decodeCodePage(const QByteArray &bytes, uint32_t codePage, QString &text)
{
    if (codePage == 0)
        return false;
    Converter conv(codePage);
    if (!conv.valid())
        return false;

    QString result;
    result.reserve(bytes.size());
    std::vector<char> out(64 * 1024);
    char *in = const_cast<char *>(bytes.constData());
    size_t inLeft = static_cast<size_t>(bytes.size());
    // The converter writes UTF-16LE whatever the host's byte order.
    const auto take = [&](const char *end) {
        // Joins two bytes, low one first: E9 00 becomes U+00E9. The unsigned casts keep bytes from
        // 0x80 up from being sign-extended.
        for (const char *p = out.data(); p + 1 < end; p += 2)
            result.append(QChar(static_cast<char16_t>(static_cast<unsigned char>(p[0])
                                                      | (static_cast<unsigned char>(p[1]) << 8))));
    };
    while (inLeft > 0) {
        char *o = out.data();
        size_t oLeft = out.size();
        const size_t rc = iconv(conv.handle(), &in, &inLeft, &o, &oLeft);
        take(o);
        // E2BIG only means that the buffer is full. iconv has already moved the input pointer on,
        // so the next round continues from there.
        if (rc != static_cast<size_t>(-1) || errno == E2BIG)
            continue;
        // An undefined or cut-off sequence: one replacement character for
        // its first byte, then on with the next.
        result.append(QChar(QChar::ReplacementCharacter));
        ++in;
        --inLeft;
        // Puts the converter back into its initial state, so that the broken sequence does not
        // affect what follows.
        iconv(conv.handle(), nullptr, nullptr, nullptr, nullptr);
    }
    // What a stateful code page (UTF-7) still holds.
    char *o = out.data();
    size_t oLeft = out.size();
    iconv(conv.handle(), nullptr, nullptr, &o, &oLeft);
    take(o);
    text = result;
    return true;
}

bool encodeCodePage(const QString &text, uint32_t codePage, QByteArray &bytes)
{
    if (codePage == 0)
        return false;
    Converter conv(codePage, true);
    if (!conv.valid())
        return false;
    QByteArray in;
    in.reserve(text.size() * 2);
    for (QChar c : text) {
        // Low byte first on any host, as the converter's source is UTF-16LE: U+20AC goes in as AC
        // 20.
        in.append(static_cast<char>(c.unicode() & 0xFF));
        in.append(static_cast<char>(c.unicode() >> 8));
    }
    QByteArray result;
    std::vector<char> out(64 * 1024);
    char *inPtr = in.data();
    size_t inLeft = static_cast<size_t>(in.size());
    for (;;) {
        char *o = out.data();
        size_t oLeft = out.size();
        // Once the input is used up, the null input makes iconv write out any closing sequence of
        // a stateful code page.
        const size_t rc = inLeft > 0 ? iconv(conv.handle(), &inPtr, &inLeft, &o, &oLeft)
                                     : iconv(conv.handle(), nullptr, nullptr, &o, &oLeft);
        result.append(out.data(), static_cast<qsizetype>(o - out.data()));
        if (rc == static_cast<size_t>(-1)) {
            // Any other error, such as a character the code page lacks, ends the call with the
            // caller's bytes untouched.
            if (errno != E2BIG)
                return false;
            continue;
        }
        // Ends only after a round that wrote nothing, so output from the last text is followed by
        // a flush round. Empty text ends in the first round.
        if (inLeft == 0 && o == out.data())
            break;
    }
    bytes = result;
    return true;
}

} // namespace platform
