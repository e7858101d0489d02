#include "launchet/LaunchetSettings.h"

#include "foundation/IniFileUtils.h"
#include "foundation/NumberUtils.h"
#include "foundation/ProgInfo.h"
#include "filetools/Crypt.h"
#include "platform/Exceptions.h"
#include "platform/MemIniFile.h"
#include "ui/MsgDialogs.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <memory>
#include <vector>

namespace launchet {

namespace {

const QString ConfigSection = QStringLiteral("Config");
const QString GlobalSection = QStringLiteral("Global");
const QString UnicodeProgram = QStringLiteral("Program");
const QString UnicodeVersion = QStringLiteral("Version");
const QString TaskPrefix = QStringLiteral("Task");
const QString TaskFilePrefix = QStringLiteral("TaskFile");
// A task file that is not ticked is stored with this mark in front.
constexpr QChar UncheckedMark = u'#';

QString TaskFileKey(int Position)
{
    return TaskFilePrefix + IntToZeroStr(Position, 2);
}

// The number in a name made of Prefix and a position written the way
// Launchet writes it (at least two digits, no further leading zeros);
// -1 for any other name.
qint64 NumberedPosition(const QString &Name, const QString &Prefix)
{
    if (!Name.startsWith(Prefix, Qt::CaseInsensitive))
        return -1;
    const QString digits = Name.mid(Prefix.size());
    static const QRegularExpression allDigits(QStringLiteral("^[0-9]{2,18}$"));
    if (!allDigits.match(digits).hasMatch())
        return -1;
    const qint64 n = digits.toLongLong();
    return IntToZeroStr(n, 2) == digits ? n : -1;
}

// One more than the highest position among the names; 0 for none. Reading
// stops there: what lies beyond holds nothing, and a count edited by hand
// to a huge number must not make the program loop or run out of memory.
qint64 PositionsInUse(const QStringList &Names, const QString &Prefix)
{
    qint64 top = 0;
    for (const QString &name : Names)
        top = std::max(top, NumberedPosition(name, Prefix) + 1);
    return top;
}

void ReadGroup(const platform::TMemIniFile &IniFile, const QString &Section, TTaskProperties &Group)
{
    Group.AltLogDir = IniFile.ReadString(Section, QStringLiteral("LogDirectory"), QString());
    Group.User = IniFile.ReadString(Section, QStringLiteral("Username"), QString());
    Group.Pwd = PasswordFromBytes(UnscramblePassword(IniFile.ReadString(Section, QStringLiteral("Password"), QString())));
    Group.PwdPrompt = IniFile.ReadBool(Section, QStringLiteral("PasswordPrompt"), true);
    Group.NoSplash = IniFile.ReadBool(Section, QStringLiteral("NoSplash"), false);
    Group.PlaySound = IniFile.ReadBool(Section, QStringLiteral("PlaySound"), true);
    Group.ParProc = IniFile.ReadBool(Section, QStringLiteral("Parallel"), false);
    Group.RunAs = IniFile.ReadBool(Section, QStringLiteral("RunAs"), false);
    Group.StartDelay = IniFile.ReadInteger(Section, QStringLiteral("StartDelay"), 0);
    Group.Delay = IniFile.ReadInteger(Section, QStringLiteral("WaitTime"), 5);
    // Any other mode than 0..4 is kept: the runner passes "prompt:delay"
    // without a display time for it.
    Group.Status = IniFile.ReadInteger(Section, QStringLiteral("StatusWindow"), DefaultStatusMode);

    // Only the keys the section holds are visited: a huge Count with one
    // key far out must not make the reader walk every position up to it.
    QStringList keys;
    IniFile.ReadSection(Section, keys);
    const qint64 count = IniFile.ReadInteger(Section, QStringLiteral("Count"), 0);
    std::vector<qint64> positions;
    for (const QString &key : keys) {
        const qint64 j = NumberedPosition(key, TaskFilePrefix);
        if (j >= 0 && j < count)
            positions.push_back(j);
    }
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    for (const qint64 j : positions) {
        QString file = IniFile.ReadString(Section, TaskFileKey(int(j)), QString());
        if (file.isEmpty())
            continue;
        const bool checked = !file.startsWith(UncheckedMark);
        if (!checked)
            file.remove(0, 1);
        // Task files that do not exist now stay in the group: a share or a
        // removable drive may just be offline, and the next save must not
        // lose them. The runner reports them (MissingTaskFiles).
        Group.AddTask(file, checked);
    }
}

void WriteGroup(platform::TMemIniFile &IniFile, const QString &Section, const TTaskProperties &Group)
{
    IniFile.EraseSection(Section);
    IniFile.WriteString(Section, QStringLiteral("Description"), Group.Desc);
    IniFile.WriteString(Section, QStringLiteral("LogDirectory"), Group.AltLogDir);
    IniFile.WriteString(Section, QStringLiteral("Username"), Group.User);
    IniFile.WriteString(Section, QStringLiteral("Password"), ScramblePassword(PasswordToBytes(Group.Pwd)));
    IniFile.WriteBool(Section, QStringLiteral("PasswordPrompt"), Group.PwdPrompt);
    IniFile.WriteBool(Section, QStringLiteral("NoSplash"), Group.NoSplash);
    IniFile.WriteBool(Section, QStringLiteral("PlaySound"), Group.PlaySound);
    IniFile.WriteBool(Section, QStringLiteral("Parallel"), Group.ParProc);
    IniFile.WriteBool(Section, QStringLiteral("RunAs"), Group.RunAs);
    IniFile.WriteInteger(Section, QStringLiteral("StartDelay"), Group.StartDelay);
    IniFile.WriteInteger(Section, QStringLiteral("WaitTime"), Group.Delay);
    IniFile.WriteInteger(Section, QStringLiteral("StatusWindow"), Group.Status);
    IniFile.WriteInteger(Section, QStringLiteral("Count"), Group.Tasks.Count());
    for (int j = 0; j < Group.Tasks.Count(); ++j) {
        QString file = Group.Tasks.Names(j);
        if (!Group.IsChecked(j))
            file.prepend(UncheckedMark);
        IniFile.WriteString(Section, TaskFileKey(j), file);
    }
}

} // namespace

TProgramInfo CurrentProgramInfo()
{
    TProgramInfo info{ProgVersionInfo.InternalName, ProgVersionInfo.Version};
    if (info.Program.isEmpty())
        info.Program = QString::fromLatin1(LaunchetName);
    return info;
}

QString GroupSectionName(int Position)
{
    return TaskPrefix + IntToZeroStr(Position, 2);
}

void ReadSettings(const platform::TMemIniFile &IniFile, TLaunchetSettings &Settings, bool ReadLastTask)
{
    Settings.Top = IniFile.ReadInteger(ConfigSection, QStringLiteral("Top"), Settings.Top);
    Settings.Left = IniFile.ReadInteger(ConfigSection, QStringLiteral("Left"), Settings.Left);

    ReadMailData(IniFile, Settings.MailData);

    if (ReadLastTask)
        Settings.LastTask = IniFile.ReadString(ConfigSection, QStringLiteral("LastTask"), QString());
    // Without a stored folder the folder part of LastTask serves (a group
    // name, so normally none); older files rely on nothing else.
    const qsizetype slash = Settings.LastTask.lastIndexOf(QLatin1Char('/'));
    Settings.LastDir = IniFile.ReadString(ConfigSection, QStringLiteral("LastDir"),
                                          slash < 0 ? QString() : Settings.LastTask.left(slash + 1));

    QStringList sections;
    IniFile.ReadSections(sections);
    const qint64 count = std::min<qint64>({IniFile.ReadInteger(ConfigSection, QStringLiteral("TaskCount"), 0),
                                           PositionsInUse(sections, TaskPrefix), qint64(MaxGroups)});
    Settings.Groups.Clear();
    for (int i = 0; i < count; ++i) {
        const QString section = GroupSectionName(i);
        auto group = std::make_unique<TTaskProperties>(
            IniFile.ReadString(section, QStringLiteral("Description"), section));
        ReadGroup(IniFile, section, *group);
        Settings.Groups.Add(std::move(group));
    }
}

void ReadSettings(const QString &IniName, TLaunchetSettings &Settings, bool ReadLastTask)
{
    try {
        const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(IniName);
        ReadSettings(ini, Settings, ReadLastTask);
        return;
    } catch (const platform::EStreamError &) {
        // An unreadable file counts as a missing one: the defaults.
    }
    const platform::TMemIniFile empty{QString()};
    ReadSettings(empty, Settings, ReadLastTask);
}

void StoreSettings(platform::TMemIniFile &IniFile, TLaunchetSettings &Settings, const TProgramInfo &Info)
{
    IniFile.EraseSection(GlobalSection);
    IniFile.WriteString(QStringLiteral("Unicode"), UnicodeProgram, Info.Program);
    IniFile.WriteString(QStringLiteral("Unicode"), UnicodeVersion, Info.Version);

    IniFile.WriteInteger(ConfigSection, QStringLiteral("Top"), Settings.Top);
    IniFile.WriteInteger(ConfigSection, QStringLiteral("Left"), Settings.Left);
    IniFile.WriteInteger(ConfigSection, QStringLiteral("Height"), Settings.Height);
    IniFile.WriteInteger(ConfigSection, QStringLiteral("Width"), Settings.Width);

    WriteMailData(IniFile, Settings.MailData);

    IniFile.WriteString(ConfigSection, QStringLiteral("LastTask"), Settings.LastTask);
    IniFile.WriteString(ConfigSection, QStringLiteral("LastDir"), Settings.LastDir);
    IniFile.WriteInteger(ConfigSection, QStringLiteral("TaskCount"), Settings.Groups.Count());

    for (int i = 0; i < Settings.Groups.Count(); ++i) {
        TTaskProperties &group = *Settings.Groups[i];
        const QString section = GroupSectionName(i);
        if (group.Desc.isEmpty())
            group.Desc = section;
        WriteGroup(IniFile, section, group);
    }

    // The sections of removed groups would keep their scrambled passwords
    // in the file for good: erase them.
    QStringList sections;
    IniFile.ReadSections(sections);
    for (const QString &section : sections)
        if (NumberedPosition(section, TaskPrefix) >= Settings.Groups.Count())
            IniFile.EraseSection(section);
}

void WriteSettingsFile(const QString &IniName, TLaunchetSettings &Settings, const TProgramInfo &Info)
{
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(IniName, false);
    StoreSettings(ini, Settings, Info);
    ini.Save();
}

bool SaveSettings(const QString &IniName, TLaunchetSettings &Settings, const TProgramInfo &Info)
{
    try {
        WriteSettingsFile(IniName, Settings, Info);
        return true;
    } catch (const platform::EStreamError &e) {
        ErrorDialog(e.message());
        return false;
    }
}

bool SaveSettings(const QString &IniName, TLaunchetSettings &Settings)
{
    return SaveSettings(IniName, Settings, CurrentProgramInfo());
}

} // namespace launchet
