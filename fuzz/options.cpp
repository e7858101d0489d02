// The command-line option parser on any argument list (one argument per
// line): the option tests, Cadenzo's command line and the start options.

#include "fuzz/FuzzSupport.h"
#include "cadenzo/CadenzoRun.h"
#include "foundation/InitProg.h"
#include "foundation/StringUtils.h"

// Bytes that are not valid UTF-8 become replacement characters, and only the first 64 lines count
// as arguments, which bounds the nested loops.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 16 * 1024)
        return 0;
    const QStringList args = QString::fromUtf8(fuzz::Bytes(data, size)).split(QLatin1Char('\n')).mid(0, 64);
    static const QStringList keywords{"force", "ini", "lang", "portable", "delay", "interactive", "dark",
                                      "logdir", "erractions", ""};
    for (const QString &arg : args) {
        if (!IsOptionArg(arg))
            continue;
        const QString word = StripOptionChar(arg);
        for (const QString &keyword : keywords) {
            MatchesOption(word, keyword);
            // ReadOptionValue gets a copy because it changes its argument; the whole word is still
            // needed for the check and the next keyword. An empty value passes as well, since
            // every string ends with the empty one.
            QString value = word;
            if (ReadOptionValue(value, keyword))
                fuzz::Check(word.endsWith(value), "an option's value is what follows its \":\"");
        }
        QString rest = word;
        // Any option word is also read as a comma-separated list, whether or not it matched a
        // keyword.
        for (int n = 0; n < 1000 && !rest.isEmpty(); ++n) {
            const qsizetype before = rest.size();
            ReadNextQuotedItem(rest, QLatin1Char(','), QLatin1Char('"'));
            fuzz::Check(rest.size() < before, "reading an item consumes text");
        }
        int count = 0;
        ItemsToLines(word, QLatin1Char(','), QLatin1Char('"'), count);
    }
    // Both parsers get the full list, including the arguments the loop skipped as no options.
    const TCadenzoArgs cadenzo = ParseCadenzoArgs(args, QStringLiteral("/app/Karvel6/"));
    (void)cadenzo;
    ReadStartOptions(args);
    return 0;
}
