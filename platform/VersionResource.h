#pragma once
// Version information of the suite's own program files.
//
// The build embeds into every program (see cmake/VersionResource.cpp.in) a
// block that starts with the byte 1, "KVVERSIONINFO" and the byte 1, holds
// "Name=Value" lines (CompanyName, FileDescription, FileVersion,
// InternalName, LegalCopyright, Comments, OriginalFileName, ProductName,
// ProductVersion) and ends with the byte 1, "END" and the byte 1. A file
// without such a block has no version information.

#include <QMap>
#include <QString>

namespace platform {

// Reads the version block of a file into values (name -> value, UTF-8
// decoded, as written). False, with values empty, when the file cannot be
// read or has no complete block. The file is mapped, not read, so program
// files of any size cost little memory and time.
bool readVersionResource(const QString &fileName, QMap<QString, QString> &values);

} // namespace platform
