#pragma once
// The mail client's profiles: the list read from "profiles.ini" in the
// client's data folder (with the installation default from "installs.ini"),
// the choice of the default profile, the rewrite of a profile's entry after
// its folder was moved or restored elsewhere, and the logic of the profile
// choice that the user meets (one profile is taken with a note, several are
// offered in the dialog "Multiple profiles found").
//
// "profiles.ini" holds one section Profile<n> per profile (n from 0; only 0
// to 9 are read) with the keys Name, Path, IsRelative and Default. A relative
// Path is relative to the data folder and uses "/" as separator.

#include "platform/MemIniFile.h"
#include "ui/KarvelDialog.h"

#include <QPoint>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Ui {
class TSelectProfileDialog;
}

namespace mailkeep {

// The mail client's data folder, with a trailing delimiter: the client's
// folder in the user's home ("~/.thunderbird/").
QString MailClientDataDir();

class TMailProfile
{
public:
    TMailProfile(const QString &AProfileName, const QString &APath, const QString &AFull, bool ARelative,
                 bool ADefault);

    QString ProfileName;  // display name: the key name, or "Default user" for the default profile
    QString Path;         // as the mail client stores it (relative with "/" when Relative)
    QString FullPath;     // full path of the profile's folder
    bool Default;
    bool Relative;
};

// The profiles by key name (the value of Name in "profiles.ini"), compared
// without regard to case; each name is listed once.
class TProfileList
{
public:
    TProfileList();
    ~TProfileList();
    TProfileList(const TProfileList &) = delete;
    TProfileList &operator=(const TProfileList &) = delete;

    QString DefProfile;                          // key name of the default profile (may be empty)
    QString MkProf;                              // full name of "profiles.ini"
    std::optional<platform::TextEncoding> MkEnc; // encoding "profiles.ini" was last read in

    int Count() const { return int(FItems.size()); }
    // Key name and profile of entry Index (0 <= Index < Count).
    QString Strings(int Index) const;
    TMailProfile *Objects(int Index) const;
    // Index of the key name AProfile (ignoring case), -1 when not listed.
    int IndexOf(const QString &AProfile) const;
    void Clear();

    // Reads ProfilePath + "profiles.ini": profiles whose folder is missing
    // and second sections of a listed name are left out. True when at least
    // one profile was found. A missing file leaves the list as it was; a
    // file that cannot be read empties it.
    bool ReadUserProfiles(const QString &ProfilePath);
    // Points ProfileName to the folder RootDir and rewrites the section it
    // was read from (found again by its Name when the file changed since);
    // the other sections and keys stay. Returns GetPathName(ProfileName).
    // Raises the platform's file errors when the file cannot be written.
    QString AdjustUserProfiles(const QString &ProfilePath, const QString &RootDir, const QString &ProfileName);

    // Appends a profile; returns its index.
    int AddProfile(const QString &AProfile, const QString &APath, const QString &AFull, bool ARelative,
                   bool ADefault);
    bool IsInList(const QString &AProfile) const { return IndexOf(AProfile) >= 0; }
    bool NotInList(const QString &AProfile) const { return IndexOf(AProfile) < 0; }
    // Display name: AProfile when not listed; else the entry's ProfileName,
    // or "Default user" (translated) for the default profile.
    QString GetProfileName(const QString &AProfile) const;
    // Makes AProfile the default profile.
    void SetDefault(const QString &AProfile);
    // The profile to propose (and makes it the default): the only one; the
    // default profile when it is listed; "default-release"; "default"; the
    // first whose folder ends in ".default-release"; the first.
    QString DefaultProfile();
    // "<Thunderbird>/" + Path for a relative profile, else Path; empty when
    // not listed. This is the "Mail directory" shown to the user.
    QString GetPathName(const QString &AProfile) const;
    QString GetFullPath(const QString &AProfile) const;
    // Makes the first profile whose Path names the folder APath the default.
    void SetDefaultFromPath(const QString &APath);

private:
    struct Item
    {
        QString Key;
        std::unique_ptr<TMailProfile> Profile;
        int Section = -1;  // n of the Profile<n> section it was read from
    };

    void ReadPass(const QString &ProfilePath);
    QString DisplayName(const QString &AKey, const QString &ADefProfile) const;

    std::vector<Item> FItems;
};

// --- The profile choice ------------------------------------------------------

// Shows a note to the user.
using TProfileInform = std::function<void(const QString &Text)>;
// The dialog "Multiple profiles found": true when confirmed, AProfile then
// holds the chosen key name.
using TProfileChooser = std::function<bool(TProfileList &List, QString &AProfile)>;

// The choice as the user meets it: false without profiles; a single profile
// is taken with the note "Single Thunderbird profile "<name>" found!";
// several are offered through Choose, starting at AProfile (or the default
// profile). On success AProfile is the key name as the list spells it.
bool SelectProfile(TProfileList &List, QString &AProfile, const TProfileInform &Inform,
                   const TProfileChooser &Choose);

// What the dialog shows and returns: its items are the display names in list
// order (item index = list index); ProfileItemIndex gives the item to select
// for AProfile (for the default profile when AProfile is empty), the first
// when none matches; ProfileOfItem the key name of an item (of the first for
// an index outside the list).
QStringList ProfileItems(const TProfileList &List);
int ProfileItemIndex(TProfileList &List, const QString &AProfile);
QString ProfileOfItem(const TProfileList &List, int ItemIndex);

// The dialog "Multiple profiles found": the profiles' display names in a
// list, OK (also a double click in the list) and Cancel.
class TSelectProfileDialog : public TKarvelDialog
{
    Q_OBJECT
public:
    explicit TSelectProfileDialog(QWidget *parent = nullptr);
    ~TSelectProfileDialog() override;

    // Shown at APos (DefaultPos: centred over the main window) with the
    // item of AProfile selected (of the default profile when AProfile is
    // empty, else the first). True on OK, AProfile then holding the key
    // name of the selected profile; AProfile stays as it was otherwise.
    bool Execute(const QPoint &APos, TProfileList &ProfList, QString &AProfile);

public slots:
    void lbProfilesDblClick();

private:
    std::unique_ptr<Ui::TSelectProfileDialog> ui;
};

// SelectProfile's chooser that shows the dialog at APos.
TProfileChooser ProfileDialogChooser(const QPoint &APos);

} // namespace mailkeep
