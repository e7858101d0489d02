#pragma once
// Looks up a dialog's controls by their names in the scheduled-task dialogs'
// tests; a missing control fails the test that asked for it.

#include "ui/KarvelDialog.h"

#include <QAbstractButton>
#include <QString>
#include <gtest/gtest.h>

template <typename T>
T *Get(TKarvelDialog &d, const char *name)
{
    T *w = d.findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

inline void Ok(TKarvelDialog &d)
{
    Get<QAbstractButton>(d, "OKBtn")->click();
}
