/*
 * Reads the mail client's profiles from "profiles.ini" into a list, settles which one is the
 * default, writes a moved profile's entry back and lets the user pick one. ReadUserProfiles comes
 * first: it fills the items and remembers the file's name and encoding, which AdjustUserProfiles
 * needs to reopen the same file. SelectProfile works on the filled list and asks through a chooser
 * function, so its logic runs without a window; ProfileDialogChooser supplies the real dialog. Key
 * names identify the profiles, while display names depend on DefProfile.
 */
#include "mailkeep/SelectProfileDlg.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/Translation.h"
#include "platform/Exceptions.h"
#include "foundation/ImageLoader.h"
#include "foundation/SvgIconCollection.h"
#include "ui/ZuButtons.h"
#include "ui/FormUtils.h"
#include "ui_SelectProfileDlg.h"

#include <QDir>
#include <QFileInfo>

namespace mailkeep {

namespace {

// Only the sections Profile0 to Profile9 are read.
constexpr int MaxProfiles = 10;

QString L(const char *text)
{
    return QString::fromLatin1(text);
}

QString ProfileSection(int n)
{
    return L("Profile") + QString::number(n);
}

// Name of a profile section as the list reads it.
QString SectionProfileName(const platform::TMemIniFile &Ini, const QString &Section)
{
    return Ini.ReadString(Section, L("Name"), L("default-release"));
}

bool SameText(const QString &A, const QString &B)
{
    return A.compare(B, Qt::CaseInsensitive) == 0;
}

// Cuts the delimiters at the end, so "/a/b//" becomes "/a/b"; the size check keeps a lone "/",
// which would otherwise turn into an empty path.
QString WithoutTrailingDelimiter(const QString &Path)
{
    QString result = Path;
    while (result.size() > 1 && result.endsWith(PathDelim))
        result.chop(1);
    return result;
}

// The relative path of the installation's default profile: "installs.ini"
// in the data folder, section of the installation id that the first
// "Install..." section of "profiles.ini" names, key Default.
QString InstallationDefault(const platform::TMemIniFile &Profiles, const QString &ProfilePath)
{
    QStringList sections;
    Profiles.ReadSections(sections);
    for (const QString &section : sections) {
        if (!section.startsWith(L("install"), Qt::CaseInsensitive))
            continue;
        // 7 is the length of "install": the section "InstallAB12" gives the id "AB12", the section
        // name looked up in "installs.ini".
        const QString id = section.mid(7);
        const QString installs = AddPathDelimiter(ProfilePath) + L("installs.ini");
        if (id.isEmpty() || !QFileInfo(installs).isFile())
            return QString();
        try {
            const platform::TMemIniFile ini(installs);
            return ini.SectionExists(id) ? ini.ReadString(id, L("Default"), QString()) : QString();
        } catch (const platform::Exception &) {
            return QString();  // an unreadable file gives no installation default
        }
    }
    return QString();
}

} // namespace

QString MailClientDataDir()
{
    return AddPathDelimiter(QDir::homePath()) + L(".thunderbird/");
}

TMailProfile::TMailProfile(const QString &AProfileName, const QString &APath, const QString &AFull,
                           bool ARelative, bool ADefault)
    : ProfileName(AProfileName), Path(APath), FullPath(AFull), Default(ADefault), Relative(ARelative)
{
}

TProfileList::TProfileList() = default;
TProfileList::~TProfileList() = default;

QString TProfileList::Strings(int Index) const
{
    return FItems.at(size_t(Index)).Key;
}

// The list keeps ownership. The pointer stays good while profiles are added, because the vector
// moves the unique_ptr and not the profile, but it dangles after Clear, which each read of the
// file calls.
TMailProfile *TProfileList::Objects(int Index) const
{
    return FItems.at(size_t(Index)).Profile.get();
}

int TProfileList::IndexOf(const QString &AProfile) const
{
    for (size_t i = 0; i < FItems.size(); ++i)
        if (SameText(FItems[i].Key, AProfile))
            return int(i);
    return -1;
}

// Empties the items only; DefProfile keeps its value, so ReadPass has to check for a default left
// over from an earlier read.
void TProfileList::Clear()
{
    FItems.clear();
}

bool TProfileList::ReadUserProfiles(const QString &ProfilePath)
{
    MkProf = AddPathDelimiter(ProfilePath) + L("profiles.ini");
    if (!QFileInfo(MkProf).isFile())
        return false;
    try {
        ReadPass(ProfilePath);
    } catch (const platform::Exception &) {
        Clear();  // no usable profile in a file that cannot be read
    }
    return Count() > 0;
}

// The system's ANSI code page is UTF-8 here, so the one pass in the file's
// own encoding already reads a UTF-8 file without byte-order mark correctly.
void TProfileList::ReadPass(const QString &ProfilePath)
{
    Clear();
    const platform::TMemIniFile ini(MkProf);
    MkEnc = ini.Encoding();
    const QString installDefault = InstallationDefault(ini, ProfilePath);

    // Gaps in the numbering are allowed: with Profile0 and Profile2 the list gets the indexes 0
    // and 1, which is why an item stores its own section number.
    for (int n = 0; n < MaxProfiles; ++n) {
        const QString section = ProfileSection(n);
        if (!ini.SectionExists(section))
            continue;
        const QString name = SectionProfileName(ini, section);
        const QString path = ini.ReadString(section, L("Path"), QString());
        const bool relative = ini.ReadBool(section, L("IsRelative"), true);
        const bool isDefault = ini.ReadBool(section, L("Default"), false);
        const QString full = relative ? AddPathDelimiter(ProfilePath) + path : path;
        // An absolute entry without Path gives an empty full path. Sections without Name read as
        // "default-release", so of several such sections just the first usable one is listed.
        if (full.isEmpty() || !QFileInfo(full).isDir() || IsInList(name))
            continue;
        // A default whose folder is gone is no default: only a listed
        // profile may become one.
        if (isDefault)
            DefProfile = name;
        const int index = AddProfile(name, path, full, relative, isDefault);
        FItems[size_t(index)].Section = n;
    }

    // The installation default outranks the Default keys; when no listed Path matches it, the
    // default found in the loop stays. Without an installation default the first profile steps in
    // if DefProfile is empty or no longer listed.
    if (!installDefault.isEmpty())
        SetDefaultFromPath(installDefault);
    else if ((DefProfile.isEmpty() || NotInList(DefProfile)) && Count() > 0)
        DefProfile = Strings(0);
}

// Changes the entry in memory, then its section in the file, which is read afresh so that changes
// made there since the list was filled are kept. A name that is not listed changes nothing and
// gives an empty result.
QString TProfileList::AdjustUserProfiles(const QString &ProfilePath, const QString &RootDir,
                                         const QString &ProfileName)
{
    const int index = IndexOf(ProfileName);
    if (index >= 0) {
        Item &item = FItems[size_t(index)];
        TMailProfile &profile = *item.Profile;
        profile.FullPath = RootDir;
        profile.Path = MakeRelativePath(ProfilePath, RootDir);
        // Where MakeRelativePath's result equals the full path there is no relative form, so the
        // entry becomes absolute and Path holds the whole path.
        profile.Relative = profile.FullPath.compare(profile.Path, Qt::CaseInsensitive) != 0;

        platform::TMemIniFile ini = MkEnc ? platform::TMemIniFile(MkProf, *MkEnc) : platform::TMemIniFile(MkProf);
        // The section the profile was read from, unless the file has changed
        // since and that section now belongs to another profile: then the
        // section that carries the profile's name. Another profile's section
        // is never written.
        QString section;
        if (item.Section >= 0 && ini.SectionExists(ProfileSection(item.Section))
            && SameText(SectionProfileName(ini, ProfileSection(item.Section)), item.Key))
            section = ProfileSection(item.Section);
        for (int n = 0; section.isEmpty() && n < MaxProfiles; ++n)
            if (ini.SectionExists(ProfileSection(n)) && SameText(SectionProfileName(ini, ProfileSection(n)), item.Key))
                section = ProfileSection(n);
        if (!section.isEmpty()) {
            ini.WriteString(section, L("Name"), item.Key);
            ini.WriteBool(section, L("IsRelative"), profile.Relative);
            ini.WriteString(section, L("Path"), WithoutTrailingDelimiter(profile.Path));
            ini.WriteBool(section, L("Default"), profile.Default);
            ini.UpdateFile();
        }
    }
    return GetPathName(ProfileName);
}

// Does not look for duplicates; ReadPass tests the name with IsInList before it calls. A default
// profile sets DefProfile here only while that is still empty.
int TProfileList::AddProfile(const QString &AProfile, const QString &APath, const QString &AFull, bool ARelative,
                             bool ADefault)
{
    Item item;
    item.Key = AProfile;
    item.Profile = std::make_unique<TMailProfile>(DisplayName(AProfile, DefProfile), APath, AFull, ARelative, ADefault);
    if (DefProfile.isEmpty() && ADefault)
        DefProfile = AProfile;
    FItems.push_back(std::move(item));
    return Count() - 1;
}

QString TProfileList::DisplayName(const QString &AKey, const QString &ADefProfile) const
{
    return SameText(AKey, ADefProfile) ? _("Default user") : AKey;
}

// The stored name goes through DisplayName again, because DefProfile may have changed since: a
// profile stored as "work" shows as "Default user" once DefProfile is "work".
QString TProfileList::GetProfileName(const QString &AProfile) const
{
    const int index = IndexOf(AProfile);
    if (index < 0)
        return AProfile;
    return DisplayName(Objects(index)->ProfileName, DefProfile);
}

// Resets the name and flag of every entry before marking the chosen one, so one entry at most has
// Default set afterwards. For a name that is not listed the entries stay as they are and
// DefProfile alone changes.
void TProfileList::SetDefault(const QString &AProfile)
{
    const int index = IndexOf(AProfile);
    if (index >= 0) {
        for (Item &item : FItems) {
            item.Profile->ProfileName = item.Key;
            item.Profile->Default = false;
        }
        TMailProfile &profile = *FItems[size_t(index)].Profile;
        profile.ProfileName = DisplayName(FItems[size_t(index)].Key, DefProfile);
        profile.Default = true;
    }
    DefProfile = AProfile;
}

// More than a getter: the profile it settles on goes through SetDefault, which moves the Default
// flags and DefProfile. An empty list changes nothing.
QString TProfileList::DefaultProfile()
{
    if (Count() == 0)
        return QString();
    QString result;
    if (Count() == 1) {
        result = Strings(0);
    } else if (!DefProfile.isEmpty() && IsInList(DefProfile)) {
        result = DefProfile;
    } else if (IsInList(L("default-release"))) {
        result = Strings(IndexOf(L("default-release")));
    } else if (IsInList(L("default"))) {
        result = Strings(IndexOf(L("default")));
    } else {
        // The first profile is the fallback; one in a folder such as "abcd.default-release"
        // replaces it.
        result = Strings(0);
        for (const Item &item : FItems)
            if (SameText(ExtractExt(item.Profile->FullPath), L("default-release"))) {
                result = item.Key;
                break;
            }
    }
    SetDefault(result);
    return result;
}

QString TProfileList::GetPathName(const QString &AProfile) const
{
    const int index = IndexOf(AProfile);
    if (index < 0)
        return QString();
    const TMailProfile &profile = *Objects(index);
    return profile.Relative ? L("<Thunderbird>/") + profile.Path : profile.Path;
}

QString TProfileList::GetFullPath(const QString &AProfile) const
{
    const int index = IndexOf(AProfile);
    return index < 0 ? QString() : Objects(index)->FullPath;
}

// Compares with Path and not with FullPath, as "installs.ini" names the folder in the form that
// "profiles.ini" stores. Without a match the default stays as it is.
void TProfileList::SetDefaultFromPath(const QString &APath)
{
    for (const Item &item : FItems)
        if (IsEqualDir(item.Profile->Path, APath)) {
            SetDefault(item.Key);
            return;
        }
}

// --- The profile choice ------------------------------------------------------

bool SelectProfile(TProfileList &List, QString &AProfile, const TProfileInform &Inform,
                   const TProfileChooser &Choose)
{
    if (List.Count() == 0)
        return false;
    // An empty AProfile starts at the proposed default, which DefaultProfile also makes the list's
    // default, even if the user then cancels.
    QString profile = AProfile.isEmpty() ? List.DefaultProfile() : AProfile;
    bool result;
    if (List.Count() == 1) {
        profile = List.Strings(0);
        if (Inform)
            Inform(TryFormat(_("Single Thunderbird profile \"%s\" found!"), {List.GetProfileName(profile)}));
        result = true;
    } else {
        result = Choose && Choose(List, profile);
    }
    if (result) {
        // A confirmed name that the list does not hold fails here, before AProfile is touched.
        const int index = List.IndexOf(profile);
        if (index < 0)
            return false;
        AProfile = List.Strings(index);
    }
    return result;
}

QStringList ProfileItems(const TProfileList &List)
{
    QStringList items;
    for (int i = 0; i < List.Count(); ++i)
        items.append(List.GetProfileName(List.Strings(i)));
    return items;
}

// List is not const because an empty AProfile runs DefaultProfile, which may change the default.
// The search compares display names, so the default profile is found as "Default user".
int ProfileItemIndex(TProfileList &List, const QString &AProfile)
{
    const QString profile = AProfile.isEmpty() ? List.DefaultProfile() : AProfile;
    const QStringList items = ProfileItems(List);
    const int index = int(items.indexOf(List.GetProfileName(profile)));
    return index < 0 ? 0 : index;
}

QString ProfileOfItem(const TProfileList &List, int ItemIndex)
{
    if (List.Count() == 0)
        return QString();
    return List.Strings(ItemIndex >= 0 && ItemIndex < List.Count() ? ItemIndex : 0);
}

// --- the dialog ---------------------------------------------------------------

TSelectProfileDialog::TSelectProfileDialog(QWidget *parent)
    : TKarvelDialog(parent), ui(new Ui::TSelectProfileDialog)
{
    ui->setupUi(this);
    TranslateForm(DefaultTextDomain());
    SetButtonGlyphs(this, {{ui->OKBtn, "ok"}, {ui->CancelBtn, "cancel"}}, QStringLiteral("default"));
}

// Defined here, where Ui::TSelectProfileDialog is a complete type; the header merely declares it,
// and unique_ptr needs the full type to delete it.
TSelectProfileDialog::~TSelectProfileDialog() = default;

bool TSelectProfileDialog::Execute(const QPoint &APos, TProfileList &ProfList, QString &AProfile)
{
    // Any point with a negative coordinate stands for "no place of its
    // own" (the window's CenterPos among them): centred over the main window.
    SetFormPosition(APos.x() < 0 || APos.y() < 0 ? DefaultPos : APos);
    ui->lbProfiles->clear();
    ui->lbProfiles->addItems(ProfileItems(ProfList));
    if (ui->lbProfiles->count() > 0)
        ui->lbProfiles->setCurrentRow(ProfileItemIndex(ProfList, AProfile));
    if (ShowModal() != mrOk)
        return false;
    // The row serves as list index, so ProfList must not change while the dialog is open.
    AProfile = ProfileOfItem(ProfList, ui->lbProfiles->currentRow());
    return true;
}

void TSelectProfileDialog::lbProfilesDblClick()
{
    SetModalResult(mrOk);
}

// APos is captured by value, since the returned function runs after this one has ended. Each call
// builds its own dialog.
TProfileChooser ProfileDialogChooser(const QPoint &APos)
{
    return [APos](TProfileList &List, QString &AProfile) {
        TSelectProfileDialog dialog;
        return dialog.Execute(APos, List, AProfile);
    };
}

} // namespace mailkeep
