#include "ui/ShowTextDialog.h"

#include "filetools/ZipWrite.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/IniFileUtils.h"
#include "foundation/Translation.h"
#include "platform/ErrorCodes.h"
#include "platform/Exceptions.h"
#include "platform/FileRangeRemoval.h"
#include "platform/FileSystem.h"
#include "platform/KnownFolders.h"
#include "platform/PendingFile.h"
#include "ui/FindTextDialog.h"
#include "ui/FormUtils.h"
#include "ui/MsgDialogs.h"
#include "ui/ZuButtons.h"
#include "ui_ShowTextDialog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>

// Deleting from the viewed file: the selection's own bytes, or the whole
// file, while other programs may be appending to it.

namespace {

QString Dlg(const char *text)
{
    return DGetText(DialogsTextDomain, text);
}

// While a delete waits for the file, the window paints on but takes no
// clicks or keys: a second Delete would start a second delete on the same
// loaded bytes, and a close could free the viewer under the first. A close
// asked for meanwhile is noted and done once the delete is over.
class TInputHold : public QObject
{
public:
    explicit TInputHold(QWidget *AWindow)
        : FWindow(AWindow)
    {
        qApp->installEventFilter(this);
    }
    ~TInputHold() override { qApp->removeEventFilter(this); }
    bool CloseAsked() const { return FCloseAsked; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::Close: break;
        default: return false;
        }
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget || !FWindow || widget->window() != FWindow)
            return false;
        if (event->type() == QEvent::Close) {
            FCloseAsked = true;
            event->ignore();
        }
        return true;
    }

private:
    QPointer<QWidget> FWindow;
    bool FCloseAsked = false;
};

} // namespace

void TShowTextDialog::DeleteSelection()
{
    if (FDeleting)
        return;
    const QPoint at = pos() + QPoint(200, 100);
    // The file's own bytes lose the selected range and nothing else: its
    // encoding, byte-order mark and line ends stay as they are.
    const QTextCursor c = ui->Memo->textCursor();
    const int caret = c.selectionStart();
    QByteArray data;
    qsizetype from = 0, to = 0;
    switch (DeleteViewerBytes(FLoadedBytes, FCodePage, c.selectionStart(), c.selectionEnd(), data, &from, &to)) {
    case TViewerDelete::Done: break;
    case TViewerDelete::NotClean:
        ErrorDialog(at, Dlg("This selection cannot be deleted without changing other parts of the file. "
                            "Select whole lines, or choose the file's code page first."));
        return;
    case TViewerDelete::LineEndsJoin:
        ErrorDialog(at, Dlg("This selection cannot be deleted alone: the file would then read differently "
                            "beyond it (two line ends would become one). Select a line end with it."));
        return;
    case TViewerDelete::BecomesBom:
        ErrorDialog(at, Dlg("This selection cannot be deleted alone: the text after it would then open the file "
                            "as a byte-order mark, and the file would read differently. Select more or less "
                            "of the text at its start."));
        return;
    case TViewerDelete::BytesJoin:
        ErrorDialog(at, Dlg("This selection cannot be deleted alone: the bytes on both sides of it would join "
                            "and read as other characters. Select whole lines."));
        return;
    }
    // In place, so that a program still writing the log goes on writing
    // into this file; what it appended since the file was loaded stays.
    // The removal may wait up to two seconds for other programs: the window
    // goes on painting meanwhile, what the user does in it waits (see
    // TInputHold), and the file and bytes are copies, as a reload from a
    // timer meanwhile would change the fields.
    const QString name = TextName;
    const QByteArray loaded = FLoadedBytes;
    const QPointer<TShowTextDialog> self(this);
    bool changed = false;
    uint32_t error = 0;
    bool closeAsked = false;
    {
        FDeleting = true;
        TInputHold hold(this);
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        error = platform::removeFileRange(name, loaded, from, to, changed, [&self] {
            QCoreApplication::processEvents();
            return !self.isNull();
        });
        QGuiApplication::restoreOverrideCursor();
        if (!self)
            return; // freed by the program meanwhile: nothing of it is used
        closeAsked = hold.CloseAsked();
        FDeleting = false;
    }
    // Closed during the wait: the window closes once the outcome is shown.
    const auto closeIfAsked = [&] {
        if (closeAsked)
            close();
    };
    if (changed) {
        ShowFileAt(caret);
        InfoDialog(at, TryFormat(Dlg("\"%s\" was changed since it was loaded. It has been read again; nothing was deleted."),
                                 {name}));
        closeIfAsked();
        return;
    }
    // The refusals below leave the file untouched, so the view stays as it
    // is, the user's selection and place with it.
    if (error == platform::ERROR_SHARING_VIOLATION) {
        // Another program has the file open and may be writing to it: a
        // delete now could lose what it writes, so none is done.
        ErrorDialog(at, TryFormat(Dlg("\"%s\" is open in another program, which may be writing to it. Nothing was "
                                      "deleted; try again when that program has closed the file."),
                                  {name}));
        closeIfAsked();
        return;
    }
    if (error == platform::ERROR_PRIVILEGE_NOT_HELD || error == platform::ERROR_NOT_SUPPORTED) {
        ErrorDialog(at, TryFormat(error == platform::ERROR_PRIVILEGE_NOT_HELD
                                      ? Dlg("\"%s\" cannot be protected against other programs' writes while text is "
                                            "deleted: it belongs to another user, and the programs of other users that "
                                            "may have it open cannot be checked. Nothing was deleted, as a line written "
                                            "meanwhile could be lost.")
                                      : Dlg("\"%s\" cannot be protected against other programs' writes while text is "
                                            "deleted: it lies on a file system without leases (a network drive, for "
                                            "instance). Nothing was deleted, as a line written meanwhile could be lost."),
                                  {name}));
        closeIfAsked();
        return;
    }
    if (error != 0) {
        // Perhaps stopped part way: the view is read again, at the same place.
        ShowFileAt(caret);
        ErrorDialog(at, TryFormat(_("Error writing to \"%s\""), {name}) + QStringLiteral(": ")
                            + SystemErrorMessage(error));
        closeIfAsked();
        return;
    }
    // The view is built from the file again, never edited on its own, so
    // the next delete finds exactly the bytes it shows.
    ShowFileAt(caret);
    closeIfAsked();
}

void TShowTextDialog::DeleteBtnClick()
{
    if (FDeleting)
        return;
    const QPoint at = pos() + QPoint(200, 100);
    if (ui->Memo->textCursor().hasSelection()) {
        if (ConfirmDialog(at, Dlg("Delete selected text?"), mbYes, dmActiveForm))
            DeleteSelection();
        return;
    }
    if (ConfirmDialog(at, TryFormat(Dlg("Delete file \"%s\"?"), {TextName}), mbYes, dmActiveForm)) {
        if (QFile::remove(TextName)) {
            ui->Memo->clear();
            FLoadedBytes.clear();
        } else {
            ErrorDialog(at, TryFormat(Dlg("Error deleting file \"%s\"!"), {TextName}));
        }
    }
    // Whatever the answer, a modal viewer closes.
    if (FDlgType == stModal)
        SetModalResult(mrCancel);
}
