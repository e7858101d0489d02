#pragma once
// Loads the program's "dialogs" icon pack for a screenshot and drops it
// again afterwards, so the shot shows the glyphs the program shows.

#include "foundation/ImageLoader.h"
#include "foundation/InitProg.h"

#include <QCoreApplication>

struct TDialogIconPack
{
    TDialogIconPack() { LoadIconPacks(images, {QStringLiteral("dialogs")}); }
    ~TDialogIconPack()
    {
        SetStartArguments({QStringLiteral("/design:n")});
        LoadIconPacks(images, {});
        SetStartArguments({});
    }
    const QString images = QCoreApplication::applicationDirPath() + QStringLiteral("/images");
};
