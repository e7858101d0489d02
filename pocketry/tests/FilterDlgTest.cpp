// The filter dialog's history: written with the OK that changed it, into
// the history keys of its section only, never when the dialog goes.

#include "pocketry/FilterDlg.h"

#include "foundation/IniFileUtils.h"
#include "pocketry/TextFilter.h"
#include "testsupport/TestEnvironment.h"
#include "ui/DialogSeam.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Two cancelled dialogs come first, with and without a settings file, then one closed with OK; all
// three type the same text, so only the button makes the difference.
TEST(FilterDialog, HistoryIsWrittenAtOkOnly)
{
    testsupport::TestEnvironment env;
    const QString ini = env.path(QStringLiteral("Pocketry.ini"));
    {
        TUnicodeIniFile f = TUnicodeIniFile::CreateForWrite(ini, false);
        f.WriteString(QStringLiteral("FileFilter"), QStringLiteral("Filter"), QStringLiteral("*.jpg"));
        f.WriteString(QStringLiteral("FileFilter"), QStringLiteral("History0"), QStringLiteral("*.old"));
        f.Save();
    }
    // File and section are kept outside the dialog, so they must be set before the first one
    // opens.
    SetFilterDialogHistory(ini, QStringLiteral("FileFilter"));
    const auto run = [](const QString &typed, const char *button) {
        TDialogSeam seam;
        // The dialog is modal and blocks its caller, so typing and clicking are registered before
        // it is opened below.
        seam.Act([&](TKarvelDialog &d) {
            d.findChild<QComboBox *>(QStringLiteral("cbFilter"))->setEditText(typed);
            d.findChild<QAbstractButton *>(QString::fromLatin1(button))->click();
        });
        // Each run starts from a new filter with *.jpg, so nothing typed in an earlier run carries
        // over.
        TTextFilter filter(true, true);
        filter.SetMode(fmInclude);
        filter.SetFilter(QStringLiteral("*.jpg"));
        return FilterDialogExecute(QStringLiteral("Filter"), QStringLiteral("Files"), true, true, filter);
    };

    // Cancel writes nothing, also into a settings file removed meanwhile.
    const QByteArray before = testsupport::readFile(ini);
    EXPECT_FALSE(run(QStringLiteral("*.txt"), "CancelBtn"));
    EXPECT_EQ(testsupport::readFile(ini), before);
    ASSERT_TRUE(QFile::remove(ini));
    EXPECT_FALSE(run(QStringLiteral("*.txt"), "CancelBtn"));
    // A write on Cancel would have created the file again, even with unchanged content.
    EXPECT_FALSE(QFile::exists(ini));
    {
        TUnicodeIniFile f = TUnicodeIniFile::CreateForWrite(ini, false);
        f.WriteString(QStringLiteral("FileFilter"), QStringLiteral("Filter"), QStringLiteral("*.jpg"));
        f.WriteString(QStringLiteral("FileFilter"), QStringLiteral("History0"), QStringLiteral("*.old"));
        f.Save();
    }

    // OK writes the history keys, the filter's own settings stay.
    EXPECT_TRUE(run(QStringLiteral("*.txt"), "OKBtn"));
    const TUnicodeIniFile f = TUnicodeIniFile::CreateForRead(ini);
    // The typed text goes to the front, the filter used until now follows, and the old first entry
    // moves from 0 to 2.
    EXPECT_EQ(f.ReadString(QStringLiteral("FileFilter"), QStringLiteral("History0"), QString()), QStringLiteral("*.txt"));
    EXPECT_EQ(f.ReadString(QStringLiteral("FileFilter"), QStringLiteral("History1"), QString()), QStringLiteral("*.jpg"));
    EXPECT_EQ(f.ReadString(QStringLiteral("FileFilter"), QStringLiteral("History2"), QString()), QStringLiteral("*.old"));
    // The new filter is *.txt, but this key keeps *.jpg: the dialog stores only its history.
    EXPECT_EQ(f.ReadString(QStringLiteral("FileFilter"), QStringLiteral("Filter"), QString()), QStringLiteral("*.jpg"));
    // The setting would outlive this test and point later dialogs to a file in its temporary
    // folder.
    SetFilterDialogHistory(QString(), QString());
}

} // namespace
