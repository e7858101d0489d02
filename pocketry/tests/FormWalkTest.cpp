// Pocketry's forms as a fresh install shows them (no Karvel.cfg, no
// settings, one device connected), in icon style "none" and "plain", light
// and dark: every button shows what it does, and in the dark style no box
// stays light. The grabs of the main window are kept for a person to look at.

#include "pocketry/FilterDlg.h"
#include "pocketry/PocketryMainWindow.h"
#include "pocketry/PocketryRun.h"
#include "platform/LogonType.h"
#include "platform/MemoryDevices.h"
#include "testsupport/TestEnvironment.h"
#include "ui/tests/FormWalk.h"

#include <QDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

using namespace platform;

MemoryDevice Phone()
{
    MemoryDevice d;
    d.id = QStringLiteral("phone");
    d.friendlyName = QStringLiteral("Phone");
    d.deviceProperties[DeviceProperty::PowerSource] = DeviceValue::Number(DeviceValue::vtUInt32, 0);
    d.deviceProperties[DeviceProperty::PowerLevel] = DeviceValue::Number(DeviceValue::vtUInt32, 60);
    MemoryObject folder;
    folder.id = QStringLiteral("dcim");
    folder.parentId = QStringLiteral("DEVICE");
    folder.name = QStringLiteral("DCIM");
    folder.folder = true;
    d.objects.append(folder);
    MemoryObject photo;
    photo.id = QStringLiteral("photo");
    photo.parentId = folder.id;
    photo.name = QStringLiteral("IMG_0001.jpg");
    photo.data = QByteArray(10, 'x');
    photo.modified = QDateTime(QDate(2026, 1, 1), QTime(1, 0));
    d.objects.append(photo);
    return d;
}

TEST(FormWalk, EveryPocketryFormShowsWhatItsButtonsDo)
{
    testsupport::TestEnvironment env;
    env.setEnv(LogonTypeVariable, QStringLiteral("interactive"));
    const ScopedDeviceBackend devices(std::make_shared<MemoryDeviceBackend>(QList<MemoryDevice>{Phone()}));
    formwalk::WalkFolder(QStringLiteral("pocketry"), {QStringLiteral("content"), QStringLiteral("dialogs")},
                         [&](formwalk::TWalk &walk, const QString &style) {
                             formwalk::WalkDialogs(walk, [&] {
                                 TPocketryRun run;
                                 run.SettingsDir = env.path(QStringLiteral("settings/"));
                                 run.TaskDir = env.path(QStringLiteral("tasks/"));
                                 QDir().mkpath(run.TaskDir);
                                 TPocketryMainWindow form(run);
                                 form.IniName = env.path(QStringLiteral("settings/Pocketry.ini"));
                                 form.LoadSettings();
                                 run.LoadDeviceList(QString());
                                 run.SelectDevice(0, true);
                                 formwalk::WalkMainWindow(walk, form, QStringLiteral("pocketry-") + style);
                                 form.hide();
                                 TFilterDialog filter;
                                 filter.ShowModal();
                             });
                         });
}

} // namespace
