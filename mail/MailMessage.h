#pragma once
// The mail as it goes over the wire: a MIME message built and serialized by
// GMime from plain lists of lines and a list of attachment paths. The same
// bytes are saved to a mail file, counted for the progress and uploaded, so
// what the user saves is exactly what the server gets.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

namespace mail {

// Body kind of a message.
enum TContentType { ctAscii, ctHtml, ctUtf8 };
// Message priority; anything but mpNormal is written as "X-Priority" 1..5.
enum TMessagePriority { mpHighest, mpHigh, mpNormal, mpLow, mpLowest };

// A mailbox: an optional display name and the address.
struct TMailAddress
{
    QString Name;
    QString Address;
    bool operator==(const TMailAddress &) const = default;
};
using TMailAddresses = QList<TMailAddress>;

// Everything that makes up one message. BCC receivers are part of the
// envelope only and never appear in the message.
//
// Every address text (From, the receivers, and the extra headers "Sender"
// and "Reply-To") must hold exactly one mailbox: a bare address or
// "Name <address>". An empty Sender or Reply-To, like any other extra
// header without a value, is left out; From and at least one receiver are
// required.
struct TMailContent
{
    TMailAddress From;
    TMailAddresses Recipients;
    TMailAddresses CCList;
    TMailAddresses BCCList;
    QString Subject;
    QStringList Body;
    QStringList HTMLBody;
    QStringList Attachments;  // path, optionally "|" and a MIME type or a bare subtype
    TContentType ContentType = ctAscii;
    TMessagePriority Priority = mpNormal;
    QList<std::pair<QString, QString>> ExtraHeaders;  // name, value (UTF-8 text)
};

// The MIME type of an attachment entry: the text after the first "|" when it
// holds a "/", "application/" + that text when it is a bare subtype, else the
// type the file name's extension stands for (application/octet-stream when
// unknown). Path receives the text before the first "|".
QString AttachmentMimeType(const QString &Entry, QString &Path);

// Parses Text as one mailbox (GMime's address parser). False with Error
// naming the field and the address when Text holds a control character
// (CR, LF, tab, ...), no address, an address without "@" before a domain,
// a group, or more than one address. Mailbox gets the display name given
// in Text and the address as written (a non-ASCII domain as written too).
// Fault, when given, says why: afControl, afSeveral, afNoAddress.
enum TAddressFault { afNone, afControl, afSeveral, afNoAddress };
bool ParseMailbox(const QString &Field, const QString &Text, TMailAddress &Mailbox, QString &Error,
                  TAddressFault *Fault = nullptr);

// False with Error naming the field when Name, a display name, holds a
// control character (CR, LF, tab, ...).
bool CheckDisplayName(const QString &Field, const QString &Name, QString &Error);

// The SMTP envelope: the reverse path and the receivers, each an
// addr-spec with its domain in ASCII (IDNA), ready for "<" and ">".
struct TEnvelope
{
    QByteArray MailFrom;
    QList<QByteArray> Recipients;
};

// Checks every address of Content (From, To, Cc, Bcc, Sender, Reply-To)
// and gives the envelope. False with Error on the first address refused,
// or on an extra header named From, To, Cc, Bcc, Subject, MIME-Version or
// Content-... (those come from the fields above and the message's parts
// only); an empty Sender or Reply-To is no error.
bool MailEnvelope(const TMailContent &Content, TEnvelope &Envelope, QString &Error);

// Builds the message and returns its serialized bytes (CR LF line ends).
// False with Error set when an address is refused (see MailEnvelope) or an
// attachment cannot be read.
bool BuildMimeMessage(const TMailContent &Content, QByteArray &Bytes, QString &Error);

} // namespace mail
