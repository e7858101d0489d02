// Stored-password decoding on any stored text (Ascii85 and hex forms, any
// key), and the scramble-unscramble round trip of any password: what reads
// back is the password's bytes as given, cut to at most 64 bytes only
// where a UTF-8 character begins (a byte that begins none counts as a
// character of its own).

#include "fuzz/FuzzSupport.h"
#include "filetools/Crypt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 64 * 1024)
        return 0;
    const QByteArray in = fuzz::Bytes(data, size);
    const QList<QByteArray> parts = fuzz::SplitInput(in, "|", 2);
    const QByteArray key = parts[0];
    const QString text = QString::fromUtf8(parts[1]);

    UnscramblePassword(QString::fromUtf8(in));
    UnscramblePassword(QString::fromLatin1(in));
    DecryptString(key, text, false);
    DecryptString(key, text, true);
    DecodeString(key, text, false);
    DecodeString(key, text, true);
    if (size >= 1)
        DecodeAscii85Group(in.left(5), size > 5 ? uint32_t(data[5]) : 0);

    const QByteArray password = in.left(256);
    const QByteArray back = UnscramblePassword(ScramblePassword(password));
    fuzz::Check(password.startsWith(back), "a scrambled password reads back as a prefix");
    if (password.size() <= 64) {
        fuzz::Check(back == password, "a password of up to 64 bytes reads back whole");
    } else {
        // Read the password forward as UTF-8: a lead byte followed by all
        // its continuation bytes is one character, any other byte one of
        // its own. The cut is the last character end at or before byte 64.
        qsizetype cut = 0;
        for (qsizetype i = 0; i < password.size();) {
            const uchar b = uchar(password.at(i));
            qsizetype n = b >= 0xF0 && b <= 0xF7 ? 4 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xC0 && b <= 0xDF ? 2 : 1;
            for (qsizetype k = 1; k < n; ++k)
                if (i + k >= password.size() || (uchar(password.at(i + k)) & 0xC0) != 0x80)
                    n = 1;
            if (i + n > 64)
                break;
            i += n;
            cut = i;
        }
        fuzz::Check(back.size() == cut, "a long password is cut before the character that does not fit");
    }
    return 0;
}
