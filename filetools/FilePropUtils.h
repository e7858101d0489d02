#pragma once
// Document summary properties of a file, read from one file and written to
// another (the copy threads copy them with the data).
//
// Linux keeps such properties as extended attributes in the freedesktop
// names (user.xdg.*, user.dublincore.*). Each property set is a group of
// those names: the summary information (title, subject, author, keywords,
// comments, last author, application), the document summary information
// (category, company, language) and a set of the freedesktop names without
// a Windows counterpart (origin and referrer, description, rights, ...).
// Values are texts (UTF-8 in the attribute).
//
// Results are HRESULTs: 0, or a system error number in the Windows facility
// (0x8007xxxx), e.g. 0x80070002 for a missing file and 0x80070032 for a file
// system that keeps no extended attributes.

#include <QList>
#include <QString>
#include <QUuid>
#include <QVariant>
#include <cstdint>

struct TFileProperty
{
    uint32_t PropId = 0;
    QVariant PropVariant; // invalid: an empty value
};
using TFilePropertyArray = QList<TFileProperty>;

struct TFilePropertySet
{
    QUuid FormatId;
    TFilePropertyArray PropArray;
};
using TFileSummary = QList<TFilePropertySet>;

// The property sets.
extern const QUuid FMTID_SummaryInformation;
extern const QUuid FMTID_DocSummaryInformation;
extern const QUuid FMTID_FreedesktopInformation;

// The attribute name of a property, empty when the property has none.
QString FilePropertyAttributeName(const QUuid &FormatId, uint32_t PropId);

// Empties Summary, then fills it with every property set of the file that
// holds at least one property, in the order of the sets above; a value that
// cannot be read is stored as empty. 0 or the failure of opening the file.
int32_t ReadFileSummary(const QString &FileName, TFileSummary &Summary);
// Writes every property of Summary that has an attribute name to the file
// (an empty Summary writes nothing); the first failure ends the writing and
// is returned.
int32_t WriteFileSummary(const QString &FileName, const TFileSummary &Summary);

// The HRESULT of a system error number.
constexpr int32_t HResultFromWin32(uint32_t Code)
{
    return Code == 0 ? 0 : int32_t(0x80070000u | (Code & 0xFFFFu));
}
