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
struct TMailContent
{
    TMailAddress From;
    TMailAddresses Recipients;
    TMailAddresses CCList;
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

// Builds the message and returns its serialized bytes (CR LF line ends).
// False with Error set when an attachment cannot be read.
bool BuildMimeMessage(const TMailContent &Content, QByteArray &Bytes, QString &Error);

} // namespace mail
