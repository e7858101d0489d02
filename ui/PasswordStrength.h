#pragma once
// Rating of a password from 0 to 99 per cent while the user types it: a
// score by character classes, their positions, repetitions, runs of one
// class and keyboard-order sequences, mapped onto a curve that approaches
// but never reaches 100.

#include <QString>

// The counters of one password (blanks removed).
struct TPwdCounters
{
    int Length = 0;
    int Upper = 0;
    int Lower = 0;
    int Digits = 0;
    int Symbols = 0;         // every other character, letters beyond A-Z included
    int MidChars = 0;        // digits and symbols neither first nor last
    int Requirements = 0;    // of: length >= 8, upper, lower, digit, symbol
    int LettersOnly = 0;     // Length when only letters, else 0
    int DigitsOnly = 0;      // Length when only digits, else 0
    int UniqueChars = 0;
    int RepeatChars = 0;
    double RepeatInc = 0;
    int ConsecUpper = 0;
    int ConsecLower = 0;
    int ConsecDigits = 0;
    int ConsecSymbols = 0;
    int ConsecAll = 0;
    int SeqLetters = 0;      // three-letter alphabet runs, forwards or backwards
    int SeqDigits = 0;
    int SeqSymbols = 0;      // runs of the row "!@#$%^&+-/*=?()[]{}~"
    int SeqAll = 0;
    int ReqCounter = 0;
};

TPwdCounters CountPasswordChars(const QString &Pwd);
// The score of the counters, limited to 0 .. 500.
int PasswordScore(const TPwdCounters &Counters);
// 0 .. 99: Round ((1 - e^(-Score/100) / 0.993) x 100), halves to even,
// negative results 0.
int ScoreToQuality(int Score);
// All three in one.
int GetPasswordQuality(const QString &Pwd);
