#pragma once
// "Edit list entries": tidy a list of earlier entries (the history lists of
// the mail settings): remove entries, edit one, move entries up and down,
// several at once. The caller's list changes only when the user confirms.
//
// Entries may carry an object each (Objects, parallel to the list); the
// objects of removed entries are deleted on OK and left alone on Cancel.

#include "ui/KarvelDialog.h"

#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <memory>

class QObject;
class TSVGIconImageCollection;
namespace Ui {
class TEditHistListDialog;
}

// The order after moving the Selected entries (ascending indexes) of a list
// of Count entries one place up: Order[i] is the old index of the entry now
// at i; a block of selected entries at the top stays. NewSelected receives
// the selected entries' new indexes.
QList<int> MoveEntriesUp(int Count, const QList<int> &Selected, QList<int> &NewSelected);
// The same downwards (a block at the bottom stays).
QList<int> MoveEntriesDown(int Count, const QList<int> &Selected, QList<int> &NewSelected);

class TEditHistListDialog : public TKarvelDialog
{
    Q_OBJECT
public:
    explicit TEditHistListDialog(QWidget *parent = nullptr);
    ~TEditHistListDialog() override;

    bool Execute(const QPoint &APos, const QString &Titel, const QString &Desc, QStringList &HList, bool ADelete,
                 bool AEdit, int &AIndex, QList<QObject *> *Objects = nullptr);

    void FormShow() override;

public slots:
    void btnEditClick();
    void btnDeleteClick();
    void UpBtnClick();
    void DownBtnClick();

private:
    struct TEntry
    {
        QString Text;
        QObject *Object = nullptr;
    };
    QList<int> SelectedRows() const;
    void Reorder(const QList<int> &Order, const QList<int> &NewSelected, int Focus);

    std::unique_ptr<Ui::TEditHistListDialog> ui;
    TSVGIconImageCollection *imlGlyphs = nullptr;
    QList<TEntry> DelList;
    int ListWidth = 0;
    int MinWidth = 0;
    int MaxWidth = 0;
    int m_designWidth = 0;
};

// The dialog while EditHistList shows it.
extern TEditHistListDialog *EditHistListDialog;

bool EditHistList(const QPoint &APos, const QString &Titel, const QString &Desc, QStringList &HList, bool ADelete,
                  bool AEdit, int &AIndex, QList<QObject *> *Objects = nullptr);
// Removing allowed, no editing, nothing preselected.
bool EditHistList(const QPoint &APos, const QString &Titel, const QString &Desc, QStringList &HList);
