// Stored-password decoding on any stored text (Ascii85 and hex forms, any
// key), and the scramble-unscramble round trip of any password (a stored
// password keeps its first 64 bytes).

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

    // Whatever is scrambled reads back, cut to the 64 bytes that are kept.
    const QByteArray password = in.left(256);
    fuzz::Check(UnscramblePassword(ScramblePassword(password)) == password.left(64),
                "a scrambled password reads back");
    return 0;
}
