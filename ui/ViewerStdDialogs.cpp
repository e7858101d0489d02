/*
 * Runs the open, save, font and find dialogs of the viewer through one shared object that can be
 * swapped. ViewerStdDialogs makes the stock object at the first call and hands out that one until
 * SetViewerStdDialogs stores another; storing null makes the next call create a stock one again.
 * The open, save and font methods write their result argument only after the user accepts, so a
 * cancel leaves the caller's value as it was.
 */
#include "ui/ViewerStdDialogs.h"

#include "ui/FindTextDialog.h"

#include <QFileDialog>
#include <QFontDialog>
#include <QStringList>

namespace {

// "Text|*.txt|All files|*.*" as a file-dialog filter.
QString QtFilter(const QString &Filter)
{
    const QStringList parts = Filter.split(QLatin1Char('|'));
    QStringList filters;
    // The parts are read in pairs, so a last name without a pattern is dropped:
    // "Text|*.txt;*.log|All" gives "Text (*.txt *.log)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        filters << QStringLiteral("%1 (%2)").arg(parts.at(i), QString(parts.at(i + 1)).replace(QLatin1Char(';'), QLatin1Char(' ')));
    return filters.join(QStringLiteral(";;"));
}

std::shared_ptr<TViewerStdDialogs> &StdDialogsSlot()
{
    static std::shared_ptr<TViewerStdDialogs> dialogs;
    return dialogs;
}

} // namespace

TViewerStdDialogs::~TViewerStdDialogs() = default;

bool TViewerStdDialogs::OpenFile(QWidget *Parent, const QString &Title, const QString &Dir, const QString &Filter,
                                 QString &FileName)
{
    const QString name = QFileDialog::getOpenFileName(Parent, Title, Dir, QtFilter(Filter));
    if (name.isEmpty())
        return false;
    FileName = name;
    return true;
}

bool TViewerStdDialogs::SaveFile(QWidget *Parent, const QString &Title, const QString &FileName,
                                 const QString &Filter, QString &Chosen)
{
    QFileDialog dialog(Parent, Title, FileName, QtFilter(Filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The default extension is the first filter's ("Zip archives|*.zip"
    // gives "zip"); a wildcard extension gives none.
    const QString first = Filter.section(QLatin1Char('|'), 1, 1).section(QLatin1Char(';'), 0, 0);
    // "Packed|*.tar.gz;*.zip" gives "tar.gz"; "All|*.*" gives "*", which the wildcard test below
    // turns down.
    const QString suffix = first.startsWith(QLatin1String("*.")) ? first.mid(2) : QString();
    if (!suffix.isEmpty() && !suffix.contains(QLatin1Char('*')) && !suffix.contains(QLatin1Char('?')))
        dialog.setDefaultSuffix(suffix);
    dialog.selectFile(FileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    Chosen = dialog.selectedFiles().first();
    return true;
}

bool TViewerStdDialogs::ChooseFont(QWidget *Parent, QFont &Font)
{
    // The returned font alone does not tell a choice from a cancel, so ok decides whether Font is
    // replaced.
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, Font, Parent, QString(), QFontDialog::MonospacedFonts);
    if (ok)
        Font = chosen;
    return ok;
}

bool TViewerStdDialogs::Find(QWidget *Parent, const QPoint &APos, TFindOptions &Options)
{
    TFindTextDialog dialog(Parent);
    return dialog.Execute(APos, Options);
}

std::shared_ptr<TViewerStdDialogs> ViewerStdDialogs()
{
    auto &slot = StdDialogsSlot();
    if (!slot)
        slot = std::make_shared<TViewerStdDialogs>();
    return slot;
}

void SetViewerStdDialogs(std::shared_ptr<TViewerStdDialogs> dialogs)
{
    StdDialogsSlot() = std::move(dialogs);
}
