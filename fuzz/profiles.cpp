// The mail client's "profiles.ini" and "installs.ini" as they come, and the
// rewrite of a profile's entry after its folder moved: the rewritten file
// reads back with the profile in the folder it was pointed to.
//
// Input: profiles.ini, a line "#####", installs.ini; the first byte picks
// the folder the profiles are pointed to.

#include "fuzz/FuzzSupport.h"
#include "mailkeep/SelectProfileDlg.h"
#include "platform/Exceptions.h"

#include <QDir>

using mailkeep::TProfileList;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 64 * 1024)
        return 0;
    const QString tb = fuzz::Scratch().filePath("tb");
    static const bool made = [&tb] {
        for (const char *dir : {"Profiles/a.default", "Profiles/b.default-release", "c", "d e"})
            QDir().mkpath(tb + "/" + dir);
        QDir().mkpath(fuzz::Scratch().filePath("elsewhere"));
        return true;
    }();
    (void)made;
    const QStringList roots{tb + "/Profiles/a.default", tb + "//Profiles/./b.default-release/", tb + "/c",
                            tb + "/d e", fuzz::Scratch().filePath("elsewhere"), tb};
    const QString root = roots.at(data[0] % roots.size());

    const QList<QByteArray> parts = fuzz::SplitInput(fuzz::Bytes(data + 1, size - 1), "\n#####\n", 2);
    fuzz::WriteScratch("tb/profiles.ini", parts[0]);
    fuzz::WriteScratch("tb/installs.ini", parts[1]);
    try {
        TProfileList list;
        if (!list.ReadUserProfiles(tb))
            return 0;
        list.DefaultProfile();
        const QString name = list.Strings(0);
        list.AdjustUserProfiles(tb, root, name);

        // The other entries stay as the file has them (a hand-edited
        // "IsRelative=1" with "Path=/" included); the rewritten one is sound.
        TProfileList again;
        again.ReadUserProfiles(tb);
        const int at = again.IndexOf(name);
        if (at >= 0) {
            const mailkeep::TMailProfile &p = *again.Objects(at);
            fuzz::Check(!p.Relative || !p.Path.startsWith(u'/'), "a rewritten relative path is relative");
            fuzz::Check(QDir::cleanPath(again.GetFullPath(name)) == QDir::cleanPath(root),
                        "the rewritten profile lies in the folder it was pointed to");
        }
    } catch (const platform::Exception &) {
        // A file that cannot be read or written is reported, not a fault.
    }
    return 0;
}
