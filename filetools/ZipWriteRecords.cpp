// The entry record of the zip writer and the pure builders of what it
// writes: headers planned from a file's properties, the central directory,
// ratios and segment names. Nothing here touches a file.

#include "filetools/ZipWrite.h"

#include "filetools/XlFileUtils.h"

#include <cmath>

using namespace ZipFormat;

// Turns what is known about an entry into the record that the header builders of ZipFormat
// serialise. The Plan functions settle version, flags and method from the size and the options
// before any data exists, and ApplyEncryptedName may then swap the name in such a record. Once an
// entry's CRC, sizes and offset are known, a TPkHeader holds them, and its Record method gives the
// same kind of record back for the central directory.
QString SegmentName(const QString &AName, int AIndex)
{
    return XlPathName(ZipFormat::SegmentName(AName, AIndex));
}

// ---- TPkHeader ------------------------------------------------------------------------

TPkHeader::TPkHeader(const QByteArray &AName, const QByteArray &AEBuffer, uint32_t ATimeStamp, uint32_t ACrc,
                     uint16_t AAttr, uint16_t AVersion, uint16_t AFlags, uint16_t AMethod, uint16_t AEncVers,
                     uint16_t AEncMode, uint16_t AEncMeth, uint16_t ASegment, int64_t AOffset, int64_t ACSize,
                     int64_t AUSize, bool AIsDir)
    : FName(AName), EBuffer(AEBuffer), TimeStamp(ATimeStamp), CRC(ACrc), PkVersion(AVersion), GpFlag(AFlags),
      Attr(AAttr), CompMethod(AMethod), Segment(ASegment), EncMode(AEncMode), EncVers(AEncVers),
      EncMeth(AEncMeth), Offset(AOffset), CSize(ACSize), USize(AUSize), IsDir(AIsDir)
{
    // Readers take 0xFFFFFFFF in a 32-bit field as the zip64 marker, so
    // that value itself needs the zip64 field as well.
    Zip64 = NeedsZip64Value(uint64_t(AOffset)) || NeedsZip64Value(uint64_t(ACSize)) ||
            NeedsZip64Value(uint64_t(AUSize));
}

// Goes through the constructor rather than copying members, so Zip64 is worked out again for the
// new offset.
std::unique_ptr<TPkHeader> TPkHeader::Assign(int64_t AOffset) const
{
    return std::make_unique<TPkHeader>(FName, EBuffer, TimeStamp, CRC, Attr, PkVersion, GpFlag, CompMethod,
                                       EncVers, EncMode, EncMeth, Segment, AOffset, CSize, USize, IsDir);
}

TEntryRecord TPkHeader::Record(uint8_t AKeyMode) const
{
    TEntryRecord e;
    e.Name = FName;
    e.Version = PkVersion;
    e.Flags = GpFlag;
    e.Method = CompMethod;
    e.DosTime = TimeStamp;
    e.Crc = CRC;
    e.CSize = uint64_t(CSize);
    e.USize = uint64_t(USize);
    e.Attr = Attr;
    e.Segment = Segment;
    e.Offset = uint64_t(Offset);
    // EncMode only decides whether the AES field is present; the mode written into it is AKeyMode,
    // the same for the whole archive.
    if (EncMode != 0) {
        TPKExtraEncField aes;
        aes.Version = EncVers;
        aes.Mode = AKeyMode;
        aes.Method = EncMeth;
        e.Aes = aes;
    }
    e.EncName = EBuffer;
    return e;
}

// ---- Pure builders ----------------------------------------------------------------------

TEntryRecord PlanFileEntry(const QByteArray &AName, bool AUtf8, int64_t ASize, bool ACompress, int AKeyMode,
                           uint32_t ADosTime)
{
    TEntryRecord e;
    e.Name = AName;
    e.DosTime = ADosTime;
    // Must be settled from the source size now: the local header goes out before the data, and the
    // later patch can fill in a zip64 field but not make room for one.
    e.LocalZip64 = NeedsLocalZip64(ASize);
    const uint16_t utf8 = AUtf8 ? FlagUtf8 : 0;
    if (AKeyMode != 0) {
        e.Version = VersionAes;
        e.Flags = FlagEncrypted | utf8;
        e.Method = MethodAes;
        TPKExtraEncField aes;
        aes.Version = IsAe2(ASize) ? 2 : 1;
        aes.Mode = uint8_t(AKeyMode);
        // ACompress has no say in this branch: a file of 100 bytes is marked deflated inside the
        // AES frame even when it is false, and an empty file is marked stored.
        aes.Method = ASize > 0 ? MethodDeflated : MethodStored;
        e.Aes = aes;
    } else {
        e.Version = e.LocalZip64 ? VersionZip64 : VersionDefault;
        // Method and flags both follow this one decision, so they cannot disagree; an empty file
        // is stored even when compression is asked for.
        const bool deflate = ASize > 0 && ACompress;
        e.Method = deflate ? MethodDeflated : MethodStored;
        e.Flags = (deflate ? FlagDeflateNormal : 0) | utf8;
    }
    return e;
}

TEntryRecord PlanDirEntry(const QByteArray &AName, bool AUtf8, int AKeyMode, bool AEncNames, uint32_t ADosTime)
{
    TEntryRecord e;
    e.Name = AName;
    e.DosTime = ADosTime;
    e.Version = AKeyMode != 0 ? VersionAes : VersionDefault;
    e.Method = MethodStored;
    e.Flags = AUtf8 ? FlagUtf8 : 0;
    // Without encrypted names a folder in an encrypted archive differs from a plain one only in
    // its version.
    if (AKeyMode != 0 && AEncNames) {
        TPKExtraEncField aes;
        aes.Version = 2;
        aes.Mode = uint8_t(AKeyMode);
        aes.Method = MethodStored;
        e.Aes = aes;
    }
    return e;
}

TEntryRecord PlanStreamEntry(const QByteArray &AName, bool AEmpty, bool ACompress, uint32_t ADosTime)
{
    TEntryRecord e;
    e.Name = AName;
    e.DosTime = ADosTime;
    e.Version = VersionDefault;
    const bool deflate = !AEmpty && ACompress;
    e.Method = deflate ? MethodDeflated : MethodStored;
    e.Flags = deflate ? FlagDeflateNormal : 0;
    return e;
}

// The real name is overwritten here, so AFrame must have been made from it beforehand. Flags set
// by the planning are kept.
void ApplyEncryptedName(TEntryRecord &AEntry, int AEntryNumber, const QByteArray &AFrame)
{
    AEntry.Name = EncNameNumber(AEntryNumber);
    AEntry.Flags |= FlagEncryptedName;
    AEntry.EncName = AFrame;
}

int CompressionRatio(int64_t ACSize, int64_t ASize, bool ACompress)
{
    if (!ACompress || ASize <= 0)
        return -1;
    // 5 of 2000 bytes gives 2.5 and becomes 2, while 1999 of 2000 gives 999.5, rounds to 1000 and
    // is therefore reported as -1.
    const double ratio = std::nearbyint(double(ACSize) * 1000.0 / double(ASize)); // halves to even
    return ratio >= 1000.0 ? -1 : int(ratio);
}

// Records follow the order of the list, with no regard to segment limits; an empty list gives an
// empty block.
QByteArray BuildCentralDirectory(const TZipDirectory &AEntries, uint8_t AKeyMode)
{
    QByteArray out;
    for (const TZipDirEntry &entry : AEntries)
        out += BuildCentralHeader(entry.Header->Record(AKeyMode));
    return out;
}
