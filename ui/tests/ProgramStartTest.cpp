#include "foundation/KarvelApplication.h"
#include "product/KvUtils.h"
#include "ui/DialogSeam.h"
#include "ui/MsgDialogs.h"
#include "ui/ProgramStart.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <gtest/gtest.h>

TEST(ProgramStart, MessagesOfTheEventLoopAndTheProductHelpersGoToTheMessageWindow)
{
    InstallMessageHandlers();
    QCoreApplication::setApplicationName("Launchet");
    TDialogSeam seam;
    seam.Answer(mrClose).Answer(mrClose).Answer(mrRetry).Answer(mrCancel);

    KarvelApplication::ShowException("Access denied");
    KvErrorMessage("Task not found!");
    EXPECT_TRUE(KvConfirmRetry("Volume X not found!"));
    EXPECT_FALSE(KvConfirmRetry("Volume X not found!"));

    ASSERT_EQ(seam.Shown().size(), 4);
    EXPECT_EQ(seam.Shown()[0].Kind, mdtError);
    EXPECT_EQ(seam.Shown()[0].Text, "Access denied");
    EXPECT_EQ(seam.Shown()[0].Title, QGuiApplication::applicationDisplayName());
    EXPECT_EQ(seam.Shown()[1].Kind, mdtError);
    EXPECT_EQ(seam.Shown()[1].Text, "Task not found!");
    EXPECT_EQ(seam.Shown()[2].Text, "Volume X not found!");
}
