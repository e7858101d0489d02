// Placeholder expansion on any text: date, time and cycle words, folder
// and environment words, environment variables in "%", and the helpers
// that strip placeholder levels.

#include "fuzz/FuzzSupport.h"
#include "foundation/InitProg.h"
#include "product/PlaceHolders.h"

#include <QDateTime>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 4096)
        return 0;
    static const bool clockSet = [] {
        SetPlaceholderClock([] { return QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58)); });
        return true;
    }();
    (void)clockSet;
    const int counter = int(int8_t(data[0]));
    const QString text = QString::fromUtf8(fuzz::Bytes(data + 1, size - 1));
    ReplaceDatePlaceholders(text, counter);
    ReplaceDatePlaceholders(text, 0);
    ReplacePathPlaceholders(text);
    ExpandEnvVars(text);
    StripPlaceholderDirs(text);
    RemoveDots(text);
    return 0;
}
