/*
 * Maps document properties, identified by set and number, to extended attribute names and copies
 * them between files and a TFileSummary. Both directions share the table kProperties: reading
 * walks it and picks out the attributes the file has, while writing looks up each property of the
 * summary in it. Both check that the file exists before they touch attributes, follow symbolic
 * links, and turn system error numbers into HRESULTs. Values come back as text, whatever type they
 * were written from.
 */
#include "filetools/FilePropUtils.h"

#include "platform/ErrorCodes.h"
#include "platform/FileSystem.h"
#include "platform/ExtAttributes.h"

#include <QDateTime>
#include <QFile>
#include <QSet>
#include <QStringList>


const QUuid FMTID_SummaryInformation(QStringLiteral("{F29F85E0-4FF9-1068-AB91-08002B27B3D9}"));
const QUuid FMTID_DocSummaryInformation(QStringLiteral("{D5CDD502-2E9C-101B-9397-08002B2CF9AE}"));
const QUuid FMTID_FreedesktopInformation(QStringLiteral("{7A3E5C1D-2B84-4F69-9D0E-6C51B8A4F273}"));

namespace {

struct PropertyName
{
    // Points at one of the constants above instead of copying it, so comparisons must dereference
    // it.
    const QUuid *FormatId;
    uint32_t PropId;
    const char *Name;
};

// Sets in this order, properties in the order of their identifiers.
const PropertyName kProperties[] = {
    {&FMTID_SummaryInformation, 2, "user.dublincore.title"},        // PIDSI_TITLE
    {&FMTID_SummaryInformation, 3, "user.dublincore.subject"},      // PIDSI_SUBJECT
    {&FMTID_SummaryInformation, 4, "user.dublincore.creator"},      // PIDSI_AUTHOR
    {&FMTID_SummaryInformation, 5, "user.xdg.tags"},                // PIDSI_KEYWORDS
    {&FMTID_SummaryInformation, 6, "user.xdg.comment"},             // PIDSI_COMMENTS
    {&FMTID_SummaryInformation, 8, "user.dublincore.contributor"},  // PIDSI_LASTAUTHOR
    {&FMTID_SummaryInformation, 18, "user.xdg.creator"},            // PIDSI_APPNAME
    {&FMTID_DocSummaryInformation, 2, "user.dublincore.type"},      // PIDDSI_CATEGORY
    {&FMTID_DocSummaryInformation, 15, "user.dublincore.publisher"}, // PIDDSI_COMPANY
    {&FMTID_DocSummaryInformation, 28, "user.xdg.language"},        // PIDDSI_LANGUAGE
    {&FMTID_FreedesktopInformation, 2, "user.xdg.origin.url"},
    {&FMTID_FreedesktopInformation, 3, "user.xdg.referrer.url"},
    {&FMTID_FreedesktopInformation, 4, "user.xdg.origin.email.subject"},
    {&FMTID_FreedesktopInformation, 5, "user.xdg.origin.email.from"},
    {&FMTID_FreedesktopInformation, 6, "user.xdg.origin.email.message-id"},
    {&FMTID_FreedesktopInformation, 7, "user.xdg.publisher"},
    {&FMTID_FreedesktopInformation, 8, "user.dublincore.description"},
    {&FMTID_FreedesktopInformation, 9, "user.dublincore.date"},
    {&FMTID_FreedesktopInformation, 10, "user.dublincore.format"},
    {&FMTID_FreedesktopInformation, 11, "user.dublincore.identifier"},
    {&FMTID_FreedesktopInformation, 12, "user.dublincore.source"},
    {&FMTID_FreedesktopInformation, 13, "user.dublincore.language"},
    {&FMTID_FreedesktopInformation, 14, "user.dublincore.relation"},
    {&FMTID_FreedesktopInformation, 15, "user.dublincore.coverage"},
    {&FMTID_FreedesktopInformation, 16, "user.dublincore.rights"},
};

QByteArray valueText(const QVariant &v)
{
    // A string list needs its own case because QVariant turns only a one-element list into a
    // string: {"a", "b"} becomes "a,b". Dates are stored in UTC, without milliseconds, so the text
    // does not depend on the local time zone.
    switch (v.metaType().id()) {
    case QMetaType::QStringList: return v.toStringList().join(QLatin1Char(',')).toUtf8();
    case QMetaType::QDateTime: return v.toDateTime().toUTC().toString(Qt::ISODate).toUtf8();
    case QMetaType::QByteArray: return v.toByteArray();
    default: return v.toString().toUtf8();
    }
}

// Returns an error number, not a truth value: 0 means that the file exists.
uint32_t fileExists(const QString &name)
{
    platform::FileStatus st;
    return platform::fileStatus(name, true, st);
}

} // namespace

QString FilePropertyAttributeName(const QUuid &FormatId, uint32_t PropId)
{
    for (const PropertyName &p : kProperties) {
        // Both parts must match, since numbers repeat between sets: 2 is the title in one and the
        // category in another.
        if (*p.FormatId == FormatId && p.PropId == PropId)
            return QString::fromLatin1(p.Name);
    }
    return QString();
}

int32_t ReadFileSummary(const QString &FileName, TFileSummary &Summary)
{
    Summary.clear();
    if (const uint32_t rc = fileExists(FileName))
        return HResultFromWin32(rc);
    QList<QByteArray> names;
    if (const uint32_t rc = platform::listExtAttributes(FileName, names, true))
        return HResultFromWin32(rc);
    const QSet<QByteArray> present(names.cbegin(), names.cend());
    for (const PropertyName &p : kProperties) {
        if (!present.contains(QByteArray(p.Name)))
            continue;
        // A new set starts when the FormatId changes, which relies on the table keeping the rows
        // of a set together; interleaved rows would produce the same set twice. Title, tags and
        // category give one set with 2 and 5, then one with 2.
        if (Summary.isEmpty() || Summary.last().FormatId != *p.FormatId)
            Summary.append(TFilePropertySet{*p.FormatId, {}});
        TFileProperty prop;
        prop.PropId = p.PropId;
        QByteArray value;
        // A failed read leaves PropVariant invalid, and WriteFileSummary skips it; an attribute
        // that is merely empty gives a valid empty string, which is written.
        if (platform::readExtAttribute(FileName, p.Name, value, true) == 0)
            prop.PropVariant = QString::fromUtf8(value);
        Summary.last().PropArray.append(prop);
    }
    return 0;
}

int32_t WriteFileSummary(const QString &FileName, const TFileSummary &Summary)
{
    // Comes before the file check, so an empty summary succeeds even for a missing file.
    if (Summary.isEmpty())
        return 0;
    if (const uint32_t rc = fileExists(FileName))
        return HResultFromWin32(rc);
    for (const TFilePropertySet &set : Summary) {
        for (const TFileProperty &prop : set.PropArray) {
            const QString name = FilePropertyAttributeName(set.FormatId, prop.PropId);
            if (name.isEmpty() || !prop.PropVariant.isValid())
                continue;
            // Attributes written before a failure stay in the file; nothing is rolled back.
            if (const uint32_t rc = platform::writeExtAttribute(FileName, name.toLatin1(), valueText(prop.PropVariant), true))
                return HResultFromWin32(rc);
        }
    }
    return 0;
}
