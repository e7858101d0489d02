/*
 * Checks the conversion between a string list and one line of delimited text: first parsing alone
 * from a table, then lists that must come back unchanged after being written and read.
 */
#include "foundation/DelimitedText.h"

#include <gtest/gtest.h>

namespace {

TEST(DelimitedText, ReadsAsTheClassLibraryDoes)
{
    struct Case
    {
        const char *text;
        QStringList list;
    };
    const Case cases[] = {
        {"a,b,c", {"a", "b", "c"}},
        {"a,,b", {"a", "", "b"}},
        {"a,", {"a", ""}},
        {"  a , b ", {"a", "b"}},
        {"one two", {"one", "two"}},                 // a blank splits outside quotes
        {"\"one two\",x", {"one two", "x"}},
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
        {"", {}},
        {"\"\"", {""}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SetCommaText(QString::fromUtf8(c.text)), c.list) << c.text;
}

TEST(DelimitedText, WritesAndReadsBack)
{
    // The list with one empty string is the tricky one: empty text reads back as an empty list, so
    // the writer has to give quotes for it.
    const QStringList lists[] = {
        {"a", "b", "c"},
        {"*.jpg", "my file.txt", "x,y", "q\"uote"},
        {""},
        {"a", "", "b"},
    };
    for (const QStringList &l : lists)
        EXPECT_EQ(SetCommaText(GetCommaText(l)), l) << GetCommaText(l).toStdString();
    // Exact texts pin the quoting, which a round trip alone cannot show.
    EXPECT_EQ(GetCommaText({"my file.txt", "b"}), QStringLiteral("\"my file.txt\",b"));
    EXPECT_EQ(GetDelimitedText({"a;b", "c"}, QLatin1Char(';'), QLatin1Char('\'')), QStringLiteral("'a;b';c"));
    EXPECT_EQ(SetDelimitedText(QStringLiteral("'a;b';c"), QLatin1Char(';'), QLatin1Char('\'')),
              QStringList({"a;b", "c"}));
}

} // namespace
