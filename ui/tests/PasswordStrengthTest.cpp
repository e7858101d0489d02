#include "ui/PasswordStrength.h"

#include <gtest/gtest.h>

namespace {

TEST(PasswordStrength, RatesPasswords)
{
    struct Case
    {
        const char *pwd;
        int score;
        int quality;
    };
    const Case cases[] = {
        {"", 0, 0},
        {"    ", 0, 0},
        // 16 - 4 (letters only) - 25 (repeats) - 6 (consecutive lower case)
        {"aaaa", 0, 0},
        // 32 - 8 (digits only) - 14 (consecutive) - 18 (six digit runs)
        {"12345678", 0, 0},
        // 36 + 16 + 4 + 4 + 8 (four requirements) - 2 (repeated s) - 12
        {"Password1", 54, 41},
        // Blanks do not count.
        {"Pass word1", 54, 41},
        // An alphabet run, a digit run and a run of the symbol row.
        {"abc123!@#", 79, 54},
        // Runs count backwards too.
        {"cba321#@!", 79, 54},
    };
    for (const Case &c : cases) {
        const QString pwd = QString::fromUtf8(c.pwd);
        EXPECT_EQ(PasswordScore(CountPasswordChars(pwd)), c.score) << c.pwd;
        EXPECT_EQ(GetPasswordQuality(pwd), c.quality) << c.pwd;
    }
}

TEST(PasswordStrength, CountsCharacterClassesAndPatterns)
{
    const TPwdCounters a = CountPasswordChars(QStringLiteral("aaaa"));
    EXPECT_EQ(a.Length, 4);
    EXPECT_EQ(a.LettersOnly, 4);
    EXPECT_EQ(a.ConsecLower, 3);
    EXPECT_EQ(a.RepeatChars, 4);
    EXPECT_EQ(a.RepeatInc, 25.0);

    const TPwdCounters d = CountPasswordChars(QStringLiteral("12345678"));
    EXPECT_EQ(d.DigitsOnly, 8);
    EXPECT_EQ(d.ConsecDigits, 7);
    EXPECT_EQ(d.SeqDigits, 6);
    EXPECT_EQ(d.MidChars, 6);
    EXPECT_EQ(d.Requirements, 2);

    // Letters beyond A-Z count as symbols; symbols in the middle count too.
    const TPwdCounters s = CountPasswordChars(QStringLiteral("Ä?x#.1"));
    EXPECT_EQ(s.Upper, 0);
    EXPECT_EQ(s.Lower, 1);
    EXPECT_EQ(s.Digits, 1);
    EXPECT_EQ(s.Symbols, 4);
    EXPECT_EQ(s.MidChars, 3);   // ?, # and . (Ä is first, 1 is last)
    EXPECT_EQ(s.ConsecSymbols, 2);
    EXPECT_EQ(s.ConsecAll, 2);
    EXPECT_EQ(s.Requirements, 3);

    // Repeats compare exactly: case matters.
    const TPwdCounters r = CountPasswordChars(QStringLiteral("aAbB"));
    EXPECT_EQ(r.RepeatChars, 0);
    EXPECT_EQ(r.UniqueChars, 4);
    // Sequences are found without regard to case, each run once.
    const TPwdCounters q = CountPasswordChars(QStringLiteral("XYZxyz{}~"));
    EXPECT_EQ(q.SeqLetters, 1);
    EXPECT_EQ(q.SeqSymbols, 1);
    EXPECT_EQ(q.SeqAll, 2);
}

TEST(PasswordStrength, MapsScoresOntoACurveBelowHundred)
{
    const std::pair<int, int> cases[] = {{0, 0}, {1, 0}, {54, 41}, {79, 54}, {100, 63}, {500, 99}};
    for (const auto &[score, quality] : cases)
        EXPECT_EQ(ScoreToQuality(score), quality) << score;
    // A long mixed password is limited to 500 and rates 99.
    const QString strong = QStringLiteral("Gq7#mZ2!pL9$wK4&vR8*tN3=hB6?xC1(jD5)Fy0;sH<eU>aM_cI,oT.dW:");
    EXPECT_EQ(PasswordScore(CountPasswordChars(strong)), 500);
    EXPECT_EQ(GetPasswordQuality(strong), 99);
}

} // namespace
