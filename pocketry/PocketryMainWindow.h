#pragma once
// Pocketry's main window: the device list and the device's data, the folder
// tree and the file list, the options of a backup and the log. It holds
// widgets only; the state, the files and the run are TPocketryRun's.

#include "pocketry/PocketryRun.h"
#include "pocketry/PocketryWindowParts.h"

#include <QTimer>
#include <QWidget>
#include <memory>

namespace Ui {
class TPocketryMainWindow;
}
class QTreeWidgetItem;
class TSVGIconImageCollection;


class TPocketryMainWindow : public QWidget
{
    Q_OBJECT
public:
    // ARun stays the caller's and must outlive the window.
    explicit TPocketryMainWindow(TPocketryRun &ARun, QWidget *parent = nullptr);
    ~TPocketryMainWindow() override;

    // Reads the settings file and the destination history into the controls.
    void LoadSettings();
    // Writes them (the error window reports a failed write; with ASilent the
    // error only goes to standard error).
    void SaveSettings(bool ASilent);

    // The time-slot and option controls into the run's options, and back.
    void ReadControls();
    void ShowOptions();
    void ShowTimeSlot();
    void ShowFilterInfo();
    void UpdateCompressionControls();
    void ArrangeTimeSlotControls();

    // The dark style with the option "dark", else the desktop's when
    // Karvel.cfg's DarkMode says so.
    void ApplyStyle();

    QString IniName;
    // The version texts of the program file and the main backup program's
    // path, for the about text.
    QString ProgVersName;
    QString ProgVersDate;
    QString KvPath;

    // While the device's tree is read, a task loads or a backup runs, the
    // run lets the window handle its events: whatever would change or free
    // the device, the task or the options waits until it ends.
    bool Locked() const { return FLocks > 0; }

public slots:
    void lbDevicesClick();
    void bbRefreshClick();
    void tvObjectsClick();
    void lvFilesClick() {}
    void lvFilesColumnClick(int AColumn);
    void bbDestDirClick();
    void bbPhDirClick();
    void ConfigChange();
    void cbCompClick();
    void bbNoCompClick();
    void FilterBtnClick();
    void cbTimeSlotChange();
    void FromDateChange();
    void ToDateChange();
    void bbCopyClick();
    void bbStartClick();
    void bbOpenClick();
    void bbSaveClick();
    void bbSaveAsClick();
    void bbShortcutClick();
    void bbResetClick();
    void bbInfoClick();
    void bbHelpClick();
    void tmStartTimer();

signals:
    // The unattended run ended and the window closed itself.
    void UnattendedClosed(int AStatus);

protected:
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;
    void keyPressEvent(QKeyEvent *AEvent) override;
    void showEvent(QShowEvent *AEvent) override;
    void closeEvent(QCloseEvent *AEvent) override;
    void resizeEvent(QResizeEvent *AEvent) override;

private:
    void SetEditStatus(TEditStatus AStatus);
    int CheckTaskChanged();
    bool SaveTaskAs();
    void ShowLog();
    void ShowProgress();
    void ShowDeviceList();
    void ShowDeviceInfo();
    void ShowTree();
    // The warning that the tree has errors (the image of imgWarning).
    void ShowWarning(bool AShow);
    void ShowFiles(int AObjectIndex);
    void SyncSelectionFromTree();
    // Locks the window for the lifetime of the object; with
    // AReadsDevice the tree and the file list of the device held so far
    // are taken down first, as the device is read anew.
    class TLock
    {
    public:
        explicit TLock(TPocketryMainWindow &AWindow, bool AReadsDevice = false);
        ~TLock();
        TLock(const TLock &) = delete;
        TLock &operator=(const TLock &) = delete;

    private:
        TPocketryMainWindow &FWindow;
    };
    void Lock();
    void Unlock();
    void ShowLocked(bool ALocked);
    void UpdateCaption();
    void LoadImages();

    std::unique_ptr<Ui::TPocketryMainWindow> ui;
    TPocketryRun &FRun;
    QTimer tmStart;
    QTimer tmLog;
    bool FStarted = false;
    bool FFilling = false;
    int FLocks = 0;
    bool FCloseWanted = false;  // closing was asked for while locked
    bool FStartWanted = false;  // the start timer fired while locked
    bool FDeviceShown = false;  // the device was shown again while locked
    bool FTreeTakenDown = false;
    int FShownLines = 0;
    QString FLastShownLine;
    bool FUnseen = false;        // the log view and the device are not kept up to date
    bool FDeviceUnshown = false; // the device changed while FUnseen
    int FSortColumn = -1;
    bool FSortDescending = false;
    int FDestCaret = -1; // the caret in edDestDir where a placeholder goes (-1: none)
    TSVGIconImageCollection *imlTypes = nullptr;
    TSVGIconImageCollection *imlBattery = nullptr;
    TSVGIconImageCollection *imlIcons = nullptr;
};
