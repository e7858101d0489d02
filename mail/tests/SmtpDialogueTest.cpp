/*
 * Plays scripted SMTP conversations into TSmtpDialogue and compares the text it returns for each
 * line, so that secrets come out as <redacted> while the rest stays readable. Each test builds a
 * dialogue from a user name, a password and a list of addresses, and play feeds it the lines in
 * order. The dialogue keeps state from line to line, so the order of the steps counts. What it
 * gathered, such as refused recipients and the last error reply, is checked after a script has
 * run.
 */
#include "mail/SmtpDialogue.h"

#include <gtest/gtest.h>

using namespace mail;

namespace {

// One connection's lines: ">" sent, "<" received (CR LF added), "*" a note.
struct Step
{
    const char *line;
    const char *shown;
};

// The dialogue is not reset here, so a second call continues the same connection. A wrong line is
// reported together with its script text, and the steps after it still run.
void play(TSmtpDialogue &d, std::initializer_list<Step> steps)
{
    for (const Step &s : steps) {
        // Cuts off the mark and the blank after it: "> AUTH LOGIN" is passed on as "AUTH LOGIN".
        // Every script line therefore needs both characters in front.
        const QByteArray line = QByteArray(s.line).mid(2);
        QString shown;
        if (s.line[0] == '>')
            shown = d.Sent(line);
        else if (s.line[0] == '<')
            shown = d.Received(line + "\r\n");
        else
            shown = d.Note(line);
        // The expected texts carry no line end although Received gets CR LF, so the dialogue has
        // to return the bare line.
        EXPECT_EQ(shown, QString::fromUtf8(s.shown)) << s.line;
    }
}

} // namespace

TEST(SmtpDialogue, EnvelopeIsShownAndRefusalsRecordedWhateverTheUserName)
{
    // The user name is the sender's address, and the refused recipient's
    // address in another case.
    for (const QByteArray &user : {QByteArray("robot@example.org"), QByteArray("BEN@example.org")}) {
        SCOPED_TRACE(user.toStdString());
        TSmtpDialogue d(user, "pw-123456", {"robot@example.org", "anna@example.org", "ben@example.org"});
        // Envelope addresses stay readable in commands and in the replies that repeat them, even
        // where one equals the user name. Of the AUTH command only the mechanism is left.
        play(d, {{"< 220 mail.example.org ESMTP", "220 mail.example.org ESMTP"},
                 {"> AUTH PLAIN AHJvYm90QGV4YW1wbGUub3JnAHB3LTEyMzQ1Ng==", "AUTH PLAIN <redacted>"},
                 {"< 235 2.7.0 ok", "235 2.7.0 ok"},
                 {"> MAIL FROM:<robot@example.org>", "MAIL FROM:<robot@example.org>"},
                 {"< 250 2.1.0 <robot@example.org> sender ok", "250 2.1.0 <robot@example.org> sender ok"},
                 {"> RCPT TO:<anna@example.org>", "RCPT TO:<anna@example.org>"},
                 {"< 250 2.1.5 ok", "250 2.1.5 ok"},
                 {"> RCPT TO:<ben@example.org>", "RCPT TO:<ben@example.org>"},
                 {"< 550 5.1.1 <ben@example.org>: no such user", "550 5.1.1 <ben@example.org>: no such user"}});
        EXPECT_TRUE(d.SawAuth());
        EXPECT_EQ(d.Refused(), QStringList{QStringLiteral("ben@example.org")});
        EXPECT_EQ(d.LastErrorReply(), QStringLiteral("550 5.1.1 <ben@example.org>: no such user"));
    }
}

TEST(SmtpDialogue, UserNameIsHiddenAsAWordButNotInsideOne)
{
    // "mail" is part of the server's name and of a word; "e" is one letter.
    TSmtpDialogue mail("mail", "pw-123456", {"robot@example.org", "mail@example.org"});
    // The name counts only as a word of its own, in either case: "mailer" and the host name stay,
    // "MAIL" does not. A hidden reply keeps its code, so "250 ok for user MAIL" becomes "250
    // <redacted>".
    play(mail, {{"< 220 mail.example.org ESMTP mailer ready", "220 mail.example.org ESMTP mailer ready"},
                {"> EHLO Karvel", "EHLO Karvel"},
                {"< 250-AUTH LOGIN PLAIN", "250-AUTH LOGIN PLAIN"},
                {"< 250 SIZE 1000", "250 SIZE 1000"},
                {"> MAIL FROM:<robot@example.org>", "MAIL FROM:<robot@example.org>"},
                {"< 250 ok for user MAIL", "250 <redacted>"},
                {"< 250 ok for bWFpbA==", "250 <redacted>"},
                {"> RCPT TO:<mail@example.org>", "RCPT TO:<mail@example.org>"},
                {"< 550 <mail@example.org> unknown", "550 <mail@example.org> unknown"},
                {"* Connection #0 to host mail.example.org left intact", "Connection #0 to host mail.example.org left intact"}});
    EXPECT_EQ(mail.Refused(), QStringList{QStringLiteral("mail@example.org")});
    TSmtpDialogue e("e", "pw-123456", {"robot@example.org", "anna@example.org"});
    play(e, {{"< 250 2.0.0 Message accepted", "250 2.0.0 Message accepted"},
             {"> RCPT TO:<anna@example.org>", "RCPT TO:<anna@example.org>"},
             {"< 550 user e unknown", "550 <redacted>"}});
    // The refusal is recorded although the reply's text was hidden, so hiding must not get in the
    // way of matching the reply to its RCPT TO.
    EXPECT_EQ(e.Refused(), QStringList{QStringLiteral("anna@example.org")});
    // One-letter names inside the login: the mechanism and the verdict's
    // reason stay readable, the name as a word of its own does not.
    for (const QByteArray &user : {QByteArray("a"), QByteArray("o"), QByteArray("k"), QByteArray("l")}) {
        SCOPED_TRACE(user.toStdString());
        TSmtpDialogue one(user, "pw-123456", {"robot@example.org"});
        // The last line is joined from temporaries. They live until play returns, which is why
        // Step can hold a plain pointer to their bytes.
        play(one, {{"< 220 mx1.mail.example.org ESMTP Postfix (Debian/GNU)",
                    "220 mx1.mail.example.org ESMTP Postfix (Debian/GNU)"},
                   {"< 250 AUTH LOGIN PLAIN", "250 AUTH LOGIN PLAIN"},
                   {"> AUTH PLAIN AGEAcHctMTIzNDU2", "AUTH PLAIN <redacted>"},
                   {"< 535 5.7.8 Error: authentication failed: bad token", "535 5.7.8 Error: authentication failed: bad token"},
                   {"> AUTH LOGIN", "AUTH LOGIN"},
                   {"< 334 VXNlcm5hbWU6", "334 VXNlcm5hbWU6"},
                   {"> YQ==", "<redacted>"},
                   {"< 535 user " + user + " unknown", "535 <redacted>"}});
        // Two 535 replies were received; the later one counts, and in its redacted form.
        EXPECT_EQ(one.LastErrorReply(), QStringLiteral("535 <redacted>"));
        TSmtpDialogue ok(user, "pw-123456", {"robot@example.org"});
        play(ok, {{"> AUTH PLAIN AGEAcHctMTIzNDU2", "AUTH PLAIN <redacted>"},
                  {"< 235 2.7.0 ok", "235 2.7.0 ok"},
                  {"< 250 2.0.0 Ok: queued as 4XhQ2n0Zb7z9sKv", "250 2.0.0 Ok: queued as 4XhQ2n0Zb7z9sKv"}});
    }
    // A user name in another case by Unicode's full rules, in the error text too.
    TSmtpDialogue strasse(QStringLiteral("stra\u00dfe").toUtf8(), "pw-123456", {"robot@example.org"});
    // The sharp s becomes two letters in upper case, so the word in the reply is one letter longer
    // than the user name. Comparing letter by letter would miss it.
    play(strasse, {{"> AUTH LOGIN", "AUTH LOGIN"},
                   {"< 535 5.7.8 STRASSE unknown", "535 <redacted>"}});
    EXPECT_EQ(strasse.LastErrorReply(), QStringLiteral("535 <redacted>"));
    // Goes on with the same dialogue after the failed login; the 421 then replaces the 535 as the
    // last error reply.
    play(strasse, {{"< 421 U1RSQVNTRQ==", "421 <redacted>"}});
    EXPECT_EQ(strasse.LastErrorReply(), QStringLiteral("421 <redacted>"));
}

TEST(SmtpDialogue, PasswordIsHiddenInEveryFormAndEveryLine)
{
    // The password equals the user name and a recipient's address.
    TSmtpDialogue d("ben@example.org", "ben@example.org", {"robot@example.org", "ben@example.org"});
    // The password outranks the rule that envelope addresses stay readable: RCPT TO is redacted
    // here because its address is also the password.
    play(d, {{"> AUTH LOGIN", "AUTH LOGIN"},
             {"< 334 VXNlcm5hbWU6", "334 VXNlcm5hbWU6"},
             {"> YmVuQGV4YW1wbGUub3Jn", "<redacted>"},
             {"< 334 UGFzc3dvcmQ6", "334 UGFzc3dvcmQ6"},
             {"> YmVuQGV4YW1wbGUub3Jn", "<redacted>"},
             {"< 235 ok", "235 ok"},
             {"> RCPT TO:<ben@example.org>", "RCPT TO:<redacted>"},
             {"< 550 YmVuQGV4YW1wbGUub3Jn==", "550 <redacted>"}});
    // The recipient is still reported in clear, as the record of refusals is separate from the
    // text shown.
    EXPECT_EQ(d.Refused(), QStringList{QStringLiteral("ben@example.org")});
    EXPECT_EQ(d.LastErrorReply(), QStringLiteral("550 <redacted>"));
    // A base64 form with one "=" too many, as a verdict and later.
    TSmtpDialogue u("user1", "pw-123456", {"a@example.org", "b@example.org"});
    play(u, {{"> AUTH LOGIN", "AUTH LOGIN"},
             {"< 535 dXNlcjE==", "535 <redacted>"},
             {"< 421 dXNlcjE==", "421 <redacted>"}});
    EXPECT_EQ(u.LastErrorReply(), QStringLiteral("421 <redacted>"));
}
