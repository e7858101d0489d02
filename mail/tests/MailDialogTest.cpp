/*
 * Pins down the rules behind a mail dialog by calling free functions, without opening a window.
 * Recipient lists are parsed into entries and written back, a first check looks for inputs that
 * are absent, and a second one refuses addresses a mail could not carry. Further cases fix the
 * port for a security mode, the cap on attachments and the fallback when no password is given. The
 * cases share no state, so their order does not matter.
 */
#include "mail/MailDialog.h"

#include <gtest/gtest.h>

using namespace mailkeep;

TEST(MailDialogRules, RecipientRoundTrip)
{
    // The sign before an address carries its mode: none gives rsAlways, # gives rsOnError and *
    // gives rsNever. It is not part of the stored address, so writing the list back has to add it
    // again.
    const QList<TRecipientEntry> entries = RecipientsToEntries(QStringLiteral("a@x,#b@x,*c@x"));
    EXPECT_EQ(entries, (QList<TRecipientEntry>{{QStringLiteral("a@x"), rsAlways},
                                               {QStringLiteral("b@x"), rsOnError},
                                               {QStringLiteral("c@x"), rsNever}}));
    EXPECT_EQ(EntriesToRecipients(entries), QStringLiteral("a@x,#b@x,*c@x"));
    // Empty entries are skipped.
    EXPECT_EQ(EntriesToRecipients(RecipientsToEntries(QStringLiteral(",a@x,, ,#b@x,"))), QStringLiteral("a@x,#b@x"));
    // A null string gives no entries, not one entry with an empty address.
    EXPECT_TRUE(RecipientsToEntries(QString()).isEmpty());
}

TEST(MailDialogRules, ChecksInOrder)
{
    // The first three rows fill in one more input at a time, so the expected code shows which
    // check wins when several would fail. In the last three, a sender without an address needs a
    // reply address, while robot@x as sender passes with an empty reply.
    struct Case
    {
        const char *server, *user;
        int recipients;
        const char *sender, *reply;
        TMailCheck expected;
    } cases[] = {
        {"", "", 0, "", "", mcNoServer},
        {"smtp.x", "", 0, "", "", mcNoUser},
        {"smtp.x", "me", 0, "", "", mcNoRecipient},
        {"smtp.x", "me", 1, "Karvel", "nobody", mcNoReplyAddress},
        {"smtp.x", "me", 1, "robot@x", "", mcOk},
        {"smtp.x", "me", 1, "Karvel", "robot@x", mcOk},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(CheckMailInput(QString::fromUtf8(c.server), QString::fromUtf8(c.user), c.recipients,
                                 QString::fromUtf8(c.sender), QString::fromUtf8(c.reply)),
                  c.expected);
    }
    EXPECT_EQ(MailCheckText(mcNoReplyAddress), QStringLiteral("Please specify a valid reply address!"));
    EXPECT_TRUE(MailCheckText(mcOk).isEmpty());
}

TEST(MailDialogRules, PortFollowsSecurity)
{
    EXPECT_EQ(PortForSecureMode(stImplicit), 465);
    for (const TSecTransfer m : {stNone, stExplicit, stRequired})
        EXPECT_EQ(PortForSecureMode(m), 25);
}

TEST(MailDialogRules, AttachmentsCappedAtTen)
{
    QStringList list;
    for (int i = 0; i < 9; ++i)
        list << QStringLiteral("/f%1").arg(i);
    // Appending three files to nine: one fits, two are refused.
    EXPECT_EQ(AppendAttachments(list, {QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("/c")}), 2);
    EXPECT_EQ(list.size(), MaxAttachments);
    // The list is changed in place and files are taken in the given order, so /a gets the tenth
    // place while /b and /c are dropped.
    EXPECT_EQ(list.last(), QStringLiteral("/a"));
    EXPECT_EQ(AppendAttachments(list, {QStringLiteral("/d")}), 1);
    EXPECT_EQ(list.size(), MaxAttachments);
    // The number is spelled out here, so a change of the limit has to be made in this line as
    // well.
    EXPECT_EQ(MaxAttachmentsText(), QStringLiteral("The maximum number of attachments is 10!"));
}

TEST(MailDialogRules, EncryptedNeedsAPassword)
{
    // No password (cancelled, or an empty one entered): back to the
    // previous choice, and never "Encrypted".
    EXPECT_EQ(ZipModeAfterPasswordDialog(zmNo, QByteArray()), zmNo);
    EXPECT_EQ(ZipModeAfterPasswordDialog(zmYes, QByteArray()), zmYes);
    // zmEncrypt cannot stay the previous choice without a password, so it drops to zmYes.
    EXPECT_EQ(ZipModeAfterPasswordDialog(zmEncrypt, QByteArray()), zmYes);
    // The earlier password kept, or a password entered.
    EXPECT_EQ(ZipModeAfterPasswordDialog(zmYes, QByteArrayLiteral("old")), zmEncrypt);
    EXPECT_EQ(ZipModeAfterPasswordDialog(zmNo, QByteArrayLiteral("n")), zmEncrypt);
}

TEST(MailDialogRules, AddressesAMailCanCarry)
{
    // index is the place of the refused recipient, counted from 0, and -1 where the sender or
    // reply is at fault or the row passes.
    struct Case
    {
        const char *what;
        QString sender, reply;
        QStringList recipients;
        TMailCheck result;
        int index;
    } cases[] = {
        {"sender address", "backup@example.org", "", {"a@example.org"}, mcOk, -1},
        {"sender name and reply address", "Karvel", "Admin <admin@example.org>", {"a@example.org", "b@x"}, mcOk, -1},
        {"sender with a line break", "backup@example.org\r\nRSET", "", {"a@example.org"}, mcBadSender, -1},
        {"sender name with a line break", "Kar\nvel", "admin@example.org", {"a@example.org"}, mcBadSender, -1},
        {"two sender addresses", "a@example.org, b@example.org", "", {"a@example.org"}, mcBadSender, -1},
        {"a name as reply address: said when sending", "backup@example.org", "Backup Admin", {"a@example.org"}, mcOk,
         -1},
        {"two reply addresses", "Karvel", "a@example.org; b@example.org", {"a@example.org"}, mcBadReply, -1},
        {"reply address with a tab", "Karvel", "admin@example.org\tx", {"a@example.org"}, mcBadReply, -1},
        {"second recipient with CR LF", "Karvel", "admin@example.org",
         {"a@example.org", "b@example.org>\r\nRCPT TO:<evil@example.org"}, mcBadRecipient, 1},
        {"two recipients in one entry", "Karvel", "admin@example.org",
         {"Anna <anna@example.org>, boss@example.org"}, mcBadRecipient, 0},
        // One mailbox, but the stored list would cut it at its comma.
        {"a comma in a quoted name", "Karvel", "admin@example.org",
         {"a@example.org", "\"Doe, John\" <john@example.org>"}, mcBadRecipient, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QString text;
        // Starts at a value no row expects, so a call that leaves index unwritten fails even where
        // -1 is the right answer.
        int index = -2;
        EXPECT_EQ(CheckMailAddresses(c.sender, c.reply, c.recipients, text, index), c.result);
        EXPECT_EQ(index, c.index);
        // A message is given exactly when the check fails, so callers may test either one.
        EXPECT_EQ(text.isEmpty(), c.result == mcOk) << text.toStdString();
    }
}
