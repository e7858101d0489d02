#pragma once
// The standard dialogs the text and log viewer opens (open, save, font,
// find), behind one replaceable object so that tests and the programs'
// own file choices can answer them without a person.

#include <QFont>
#include <QPoint>
#include <QString>
#include <memory>

class QWidget;

// Search text, direction and options of the find dialog.
struct TFindOptions
{
    QString Text;
    bool Down = false;
    bool MatchCase = false;
    bool WholeWord = false;
};

// The standard dialogs the viewer opens (open, save, font, find). Tests
// replace them with SetViewerStdDialogs.
class TViewerStdDialogs
{
public:
    virtual ~TViewerStdDialogs();
    // Each returns false when cancelled. The save dialog asks before it
    // replaces a file and adds the extension of the first filter.
    virtual bool OpenFile(QWidget *Parent, const QString &Title, const QString &Dir, const QString &Filter,
                          QString &FileName);
    virtual bool SaveFile(QWidget *Parent, const QString &Title, const QString &FileName, const QString &Filter,
                          QString &Chosen);
    virtual bool ChooseFont(QWidget *Parent, QFont &Font);
    // Runs the find dialog at APos (ui/FindTextDialog).
    virtual bool Find(QWidget *Parent, const QPoint &APos, TFindOptions &Options);
};
std::shared_ptr<TViewerStdDialogs> ViewerStdDialogs();
void SetViewerStdDialogs(std::shared_ptr<TViewerStdDialogs> dialogs);
