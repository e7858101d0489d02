#include "pocketry/PocketryMainWindow.h"

#include "foundation/BuConsts.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/ListUtils.h"
#include "foundation/NumberUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgInfo.h"
#include "foundation/Translation.h"
#include "foundation/WinShell.h"
#include "pocketry/FilterDlg.h"
#include "pocketry/PocketryWindowParts.h"
#include "product/KvUtils.h"
#include "product/PlaceHolders.h"
#include "foundation/SvgIconCollection.h"
#include "ui/FormUtils.h"
#include "ui/HistoryList.h"
#include "ui/MsgDialogs.h"
#include "ui/NumberEd.h"
#include "ui/PhDlg.h"
#include "ui/SelectFromListDlg.h"
#include "ui/ShellDirDlg.h"
#include "ui/ShowTextDialog.h"
#include "ui/StyleUtils.h"
#include "ui/ZuButtons.h"
#include "foundation/IniFileUtils.h"
#include "ui_PocketryMainWindow.h"

#include <QApplication>
#include <QGuiApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLocale>
#include <QScrollBar>

#include <cstdio>

namespace {

// Whether a date box shows a time (the "Today from" picture) rather than a date.
bool ShowsTime(const QDateTimeEdit &AEdit)
{
    return (AEdit.displayedSections() & QDateTimeEdit::HourSection) != 0;
}

const QString kDestination = QStringLiteral("Destination");

} // namespace

TPocketryMainWindow::TPocketryMainWindow(TPocketryRun &ARun, QWidget *parent)
    : QWidget(parent), ui(new Ui::TPocketryMainWindow), FRun(ARun)
{
    ui->setupUi(this);
    TranslateComponent(this);
    // Name, version and the file's date, as every program of the suite
    // reads them: the heading of a run, the task files and the about text.
    GetProgVersion(QString::fromLatin1(PocketryDefName), QString::fromLatin1(PocketryDefVersion), QString(), 3,
                   ProgVersName, ProgVersDate);
    FRun.ProgramTitle = ProgVersionInfo.InternalName;
    FRun.ProgramVersion = ProgVersionInfo.Version;
    KvPath = GetKarvelExe();
    for (int i = 0; i < ui->cbTimeSlot->count(); ++i)
        ui->cbTimeSlot->setItemText(i, _(ui->cbTimeSlot->itemText(i)));
    tmStart.setObjectName(QStringLiteral("tmStart"));
    tmStart.setSingleShot(true);
    tmStart.setInterval(1000);
    connect(&tmStart, &QTimer::timeout, this, &TPocketryMainWindow::tmStartTimer);
    connect(ui->tvObjects, &QTreeWidget::itemSelectionChanged, this, &TPocketryMainWindow::SyncSelectionFromTree);
    connect(ui->lvFiles->header(), &QHeaderView::sectionClicked, this, &TPocketryMainWindow::lvFilesColumnClick);
    ui->lvFiles->header()->setSectionsClickable(true);
    ui->imgWarning->hide();
    ui->imgBattery->hide();
    ui->udDays->SetAssociate(ui->reDays);
    connect(ui->udDays, &TNumUpDown::OnUpClick, this, &TPocketryMainWindow::ConfigChange);
    connect(ui->udDays, &TNumUpDown::OnDownClick, this, &TPocketryMainWindow::ConfigChange);
    ui->cbTimeSlot->setItemDelegate(new TTimeSlotDelegate(ui->cbTimeSlot));
    ui->edDestDir->lineEdit()->installEventFilter(this);
    ui->tvObjects->installEventFilter(this);
    LoadImages();
    // While a run copies, the log and the progress fields are shown from a
    // timer: redrawing them for every file would cost more than the copy.
    tmLog.setSingleShot(true);
    tmLog.setInterval(100);
    connect(&tmLog, &QTimer::timeout, this, [this] {
        ShowLog();
        ShowProgress();
    });
    FRun.OnLogChanged = [this] {
        if (!FRun.Running)
            ShowLog();
        else if (!tmLog.isActive())
            tmLog.start();
    };
    FRun.OnDeviceChanged = [this] {
        // The window of an unattended run on no display shows the device
        // only if it stays open (tmStartTimer).
        if (FUnseen) {
            FDeviceUnshown = true;
            return;
        }
        FDeviceShown = true;
        ShowDeviceList();
        ShowDeviceInfo();
        ShowTree();
    };
    FRun.OnProgress = [this] {
        if (!FRun.Running)
            ShowProgress();
        else if (!tmLog.isActive())
            tmLog.start();
    };
    FRun.QuestionPos = [this] { return TopRightPos(ui->bbOpen); };
    ui->FromDate->setDisplayFormat(DatePickerFormat);
    ui->ToDate->setDisplayFormat(DatePickerFormat);
    ShowDeviceList();
    UpdateCaption();
}

void TPocketryMainWindow::LoadImages()
{
    // Buttons take their glyphs from the dialogs' pack, Pocketry's own ones
    // from "content"; Qt draws every image for the screen's DPI.
    SetButtonGlyphs(this, {{ui->bbRefresh, "refresh"}, {ui->bbDestDir, "folder"}, {ui->bbNoComp, "edit"},
                           {ui->bbOpen, "doc-open"}, {ui->bbReset, "reset"}, {ui->bbInfo, "info"},
                           {ui->bbHelp, "help"}, {ui->bbQuit, "close"}});
    SetButtonGlyphs(this, {{ui->bbPhDir, "placeholder"}, {ui->FilterBtn, "filter"}, {ui->bbCopy, "copy"},
                           {ui->bbStart, "backup-start"}, {ui->bbSave, "doc-save"}, {ui->bbSaveAs, "doc-save-as"},
                           {ui->bbShortcut, "shortcut"}},
                    QStringLiteral("content"));
    // The small buttons beside the boxes show their glyph alone (every
    // glyph is built in, so also without an icon pack).
    for (QAbstractButton *b : {static_cast<QAbstractButton *>(ui->bbDestDir), static_cast<QAbstractButton *>(ui->bbPhDir),
                               static_cast<QAbstractButton *>(ui->bbNoComp)})
        b->setText(QString());
    imlTypes = ContentTypeImages(this);
    imlBattery = BatteryImages(this);
    imlIcons = WarningImages(this);
}

void TPocketryMainWindow::ShowWarning(bool AShow)
{
    // Drawn when first shown: most trees have no errors, and the window of
    // an unattended run on no display shows no tree.
    if (AShow && ui->imgWarning->pixmap().isNull()) {
        const QPixmap warning = imlIcons->Pixmap(0, QSize(16, 16), devicePixelRatioF());
        // The image says it; the text stays as its hint.
        if (!warning.isNull())
            ui->imgWarning->setPixmap(warning);
    }
    ui->imgWarning->setVisible(AShow);
}

TPocketryMainWindow::~TPocketryMainWindow()
{
    FRun.OnLogChanged = {};
    FRun.OnDeviceChanged = {};
    FRun.OnProgress = {};
    FRun.QuestionPos = {};
}

void TPocketryMainWindow::UpdateCaption()
{
    setWindowTitle(GetWindowCaption(_("Backup files from a portable device"),
                                     FRun.TaskName.isEmpty() ? QString() : QFileInfo(FRun.TaskName).completeBaseName()));
}

// ---- Settings ----

void TPocketryMainWindow::LoadSettings()
{
    int top = y(), left = x();
    try {
        ReadSettingsFile(IniName, FRun.Options, top, left, DateReadingSettings(ProgFormatSettings));
    } catch (const std::exception &) {
        // An unreadable settings file gives the defaults.
    }
    move(left, top);
    QStringList history;
    LoadHistory(IniName, kDestination, QString(), history, 15);
    ui->edDestDir->AssignList(history);
    if (!history.isEmpty())
        FRun.Options.Destination = history.first();
    SetFilterDialogHistory(IniName, QStringLiteral("FileFilter"));
    InitDirDialog(IniName, QStringLiteral("DirDialog"));
    ShowOptions();
}

void TPocketryMainWindow::SaveSettings(bool ASilent)
{
    ReadControls();
    if (!ui->edDestDir->currentText().isEmpty())
        ui->edDestDir->AddItem(ui->edDestDir->currentText());
    // The destination history goes into the same write.
    const QStringList destinations = ui->edDestDir->History().Strings();
    try {
        WriteSettingsFile(IniName, FRun.Options, y(), x(), ProgVersionInfo.InternalName, ProgVersionInfo.Version,
                          &destinations);
    } catch (const platform::Exception &e) {
        if (ASilent)
            std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        else
            ErrorDialog(e.message());
    }
}

// ---- Controls and options ----

void TPocketryMainWindow::ReadControls()
{
    TPocketryOptions &o = FRun.Options;
    o.Overwrite = ui->rbOverwrite1->isChecked() ? 1 : ui->rbOverwrite2->isChecked() ? 2 : 0;
    o.ArchBit = ui->cbArchive->isChecked();
    o.Compress = ui->cbComp->isChecked();
    o.CompressAsZip = o.Compress && ui->cbZipComp->isChecked();
    o.Destination = ui->edDestDir->currentText();
    // The from-picker shows either the from-date or the "Today from" time;
    // the part it does not show it does not keep (a date-only picture
    // drops the time, a time-only one the date), so only the part shown
    // is read and the other stays as it was.
    if (ShowsTime(*ui->FromDate))
        o.TmPeriod.DayTime = TimeToDayFraction(ui->FromDate->time());
    else
        o.TmPeriod.Dat1 = ui->FromDate->date();
    o.TmPeriod.Dat2 = ui->ToDate->date();
    o.TmPeriod.Days = int(ui->reDays->GetValue());
}

void TPocketryMainWindow::ShowOptions()
{
    FFilling = true;
    const TPocketryOptions &o = FRun.Options;
    (o.Overwrite == 1 ? ui->rbOverwrite1 : o.Overwrite == 2 ? ui->rbOverwrite2 : ui->rbOverwrite0)->setChecked(true);
    ui->cbArchive->setChecked(o.ArchBit);
    ui->cbComp->setChecked(o.Compress);
    ui->cbZipComp->setChecked(o.CompressAsZip);
    ui->edDestDir->setEditText(o.Destination);
    ui->NoCompList->setText(o.AktNoComp.join(QStringLiteral(", ")));
    FFilling = false;
    ShowTimeSlot();
    ShowFilterInfo();
    UpdateCompressionControls();
}

void TPocketryMainWindow::ShowTimeSlot()
{
    FFilling = true;
    const TTimePeriod &p = FRun.Options.TmPeriod;
    ui->FromDate->setDateTime(QDateTime(p.Dat1, DayFractionToTime(p.DayTime)));
    ui->ToDate->setDate(p.Dat2);
    ui->reDays->SetValue(p.Days);
    ui->cbTimeSlot->setCurrentIndex(int(p.Mode) <= 6 ? int(p.Mode) : 0);
    FFilling = false;
    ArrangeTimeSlotControls();
}

void TPocketryMainWindow::ArrangeTimeSlotControls()
{
    const int mode = ui->cbTimeSlot->currentIndex();
    for (QWidget *w : {static_cast<QWidget *>(ui->reDays), static_cast<QWidget *>(ui->udDays), static_cast<QWidget *>(ui->lbDays),
                       static_cast<QWidget *>(ui->lbFrom), static_cast<QWidget *>(ui->lbTo),
                       static_cast<QWidget *>(ui->lbSince), static_cast<QWidget *>(ui->FromDate),
                       static_cast<QWidget *>(ui->ToDate)})
        w->hide();
    // A new picture loses what the old one did not show: the picker takes
    // the kept date and time again. A time-only picture also pins the date
    // range to one day, which would hold the date fast once dates show
    // again.
    const QString picture = mode == 4 ? TimePickerFormat : DatePickerFormat;
    if (ui->FromDate->displayFormat() != picture) {
        const TTimePeriod &p = FRun.Options.TmPeriod;
        const bool filling = FFilling;
        FFilling = true;
        ui->FromDate->setDisplayFormat(picture);
        ui->FromDate->clearMinimumDateTime();
        ui->FromDate->clearMaximumDateTime();
        ui->FromDate->setDateTime(QDateTime(p.Dat1, DayFractionToTime(p.DayTime)));
        FFilling = filling;
    }
    switch (mode) {
    case 1: ui->FromDate->show(); break;
    case 2: ui->ToDate->show(); break;
    case 3: ui->lbFrom->show(); ui->lbTo->show(); ui->FromDate->show(); ui->ToDate->show(); break;
    case 4: ui->FromDate->show(); break;
    case 5: case 6: ui->reDays->show(); ui->udDays->show(); ui->lbDays->show(); break;
    default: break;
    }
}

void TPocketryMainWindow::ShowFilterInfo()
{
    const TTextFilter &f = FRun.Options.Filter;
    // Also with the filter off: the kind of text the filter keeps for when
    // it is turned on again.
    ui->lbRegular->setVisible(f.Regular());
    switch (f.Mode()) {
    case fmInclude: ui->edFilterMask->setText(TryFormat(_("only %s"), {f.Filter()})); break;
    case fmExclude: ui->edFilterMask->setText(TryFormat(_("all except %s"), {f.Filter()})); break;
    default: ui->edFilterMask->setText(_("All files")); break;
    }
}

void TPocketryMainWindow::UpdateCompressionControls()
{
    const bool comp = ui->cbComp->isChecked();
    for (QWidget *w : {static_cast<QWidget *>(ui->NoCompList), static_cast<QWidget *>(ui->bbNoComp),
                       static_cast<QWidget *>(ui->lbComp), static_cast<QWidget *>(ui->cbZipComp)})
        w->setVisible(comp);
    if (!comp)
        ui->cbZipComp->setChecked(false);
}

void TPocketryMainWindow::SetEditStatus(TEditStatus AStatus)
{
    if (FRun.TaskName.isEmpty())
        return;
    FRun.EditStatus = AStatus;
    ui->bbSave->setEnabled(AStatus == esChanged);
}

void TPocketryMainWindow::ConfigChange()
{
    if (!FFilling)
        SetEditStatus(esChanged);
}

// ---- Devices, tree and files ----

void TPocketryMainWindow::ShowLog()
{
    // An unattended run on no display: nobody will ever see the view, and
    // the log file is written from the run's own lines.
    if (FUnseen)
        return;
    // Appending keeps a long log cheap, all new lines in one go; a log that
    // is not longer, or whose last shown line changed, is shown anew.
    const qsizetype shown = FShownLines;
    if (FRun.Log.size() <= shown || shown == 0 || FRun.Log.at(shown - 1) != FLastShownLine) {
        ui->meProgress->setPlainText(FRun.Log.join(QLatin1Char('\n')));
    } else {
        ui->meProgress->appendPlainText(FRun.Log.mid(shown).join(QLatin1Char('\n')));
    }
    FShownLines = int(FRun.Log.size());
    FLastShownLine = FRun.Log.isEmpty() ? QString() : FRun.Log.last();
    ui->meProgress->verticalScrollBar()->setValue(ui->meProgress->verticalScrollBar()->maximum());
}

void TPocketryMainWindow::ShowProgress()
{
    ui->edLastDir->setText(FRun.LastDir);
    ui->edFileCount->setText(FRun.FileCountText);
}

void TPocketryMainWindow::ShowDeviceList()
{
    const int row = ui->lbDevices->currentRow();
    ui->lbDevices->clear();
    ui->lbDevices->addItems(FRun.DeviceNames);
    if (FRun.Device && row >= 0 && row < ui->lbDevices->count())
        ui->lbDevices->setCurrentRow(row);
}

void TPocketryMainWindow::ShowDeviceInfo()
{
    TPortableDevice *d = FRun.Device;
    if (!d) {
        ui->imgBattery->hide();
        return;
    }
    try {
        const QString name = d->DeviceName();
        ui->gbDevice->setTitle(name);
        const QList<QListWidgetItem *> items = ui->lbDevices->findItems(name, Qt::MatchFixedString);
        if (!items.isEmpty())
            ui->lbDevices->setCurrentItem(items.first());
        ui->laManu->setText(d->Manufacturer());
        ui->laDesc->setText(d->Description());
    } catch (const platform::Exception &e) {
        ui->gbDevice->setTitle(_("<Unknown device>"));
    }
    ui->laType->setText(d->DeviceTypeAsString());
    ui->laPower->setText(d->PowerSourceAsString() + QStringLiteral(" (") + QString::number(d->PowerLevel()) + QStringLiteral("%)"));
    ui->laFirmware->setText(d->Firmware());
    const int image = BatteryImageIndex(d->PowerLevel());
    ui->imgBattery->setVisible(d->PowerSource() == 0);
    ui->imgBattery->setProperty("ImageIndex", image);
    ui->imgBattery->setPixmap(imlBattery->Pixmap(image, QSize(24, 16), devicePixelRatioF()));
}

void TPocketryMainWindow::ShowTree()
{
    FFilling = true;
    ui->tvObjects->clear();
    ui->lvFiles->clear();
    TPortableDevice *d = FRun.Device;
    TPortableDeviceObject *top = d ? d->Content()->DeviceObject() : nullptr;
    ShowWarning(d && d->Content()->ErrorObjects().Count() > 0);
    if (top) {
        auto *root = new QTreeWidgetItem(ui->tvObjects, {top->DisplayName()});
        root->setData(0, Qt::UserRole, top->Index());
        std::function<void(QTreeWidgetItem *, const TPortableDeviceObject *)> add =
            [&add](QTreeWidgetItem *ANode, const TPortableDeviceObject *AObject) {
                for (int i = 0; i < AObject->ChildCount(); ++i) {
                    const TPortableDeviceObject *c = AObject->GetChild(i);
                    if (!c || (c->ObjectType() != otRoot && c->ObjectType() != otFolder))
                        continue;
                    QString text = c->DisplayName();
                    if (text.isEmpty())
                        text = c->ObjectID().section(QLatin1Char('\\'), -1);
                    auto *node = new QTreeWidgetItem(ANode, {text});
                    node->setData(0, Qt::UserRole, c->Index());
                    add(node, c);
                }
                ANode->sortChildren(0, Qt::AscendingOrder);
            };
        add(root, top);
        root->setExpanded(true);
        for (int index : std::as_const(FRun.Selection)) {
            for (QTreeWidgetItemIterator it(ui->tvObjects); *it; ++it) {
                if ((*it)->data(0, Qt::UserRole).toInt() == index) {
                    (*it)->setSelected(true);
                    for (QTreeWidgetItem *p = (*it)->parent(); p; p = p->parent())
                        p->setExpanded(true);
                    break;
                }
            }
        }
        if (!FRun.Selection.isEmpty())
            ShowFiles(FRun.Selection.first());
    }
    FFilling = false;
}

void TPocketryMainWindow::SyncSelectionFromTree()
{
    if (FFilling)
        return;
    QList<int> selected;
    for (QTreeWidgetItem *item : ui->tvObjects->selectedItems())
        selected.append(item->data(0, Qt::UserRole).toInt());
    // Keep the order in which the folders were picked.
    QList<int> ordered;
    for (int index : std::as_const(FRun.Selection)) {
        if (selected.contains(index))
            ordered.append(index);
    }
    for (int index : std::as_const(selected)) {
        if (!ordered.contains(index))
            ordered.append(index);
    }
    FRun.Selection = ordered;
}

void TPocketryMainWindow::ShowFiles(int AObjectIndex)
{
    ui->lvFiles->clear();
    const TPortableDeviceObject *o = FRun.Device ? FRun.Device->Content()->GetObject(AObjectIndex) : nullptr;
    int count = 0;
    if (o) {
        for (int i = 0; i < o->ChildCount(); ++i) {
            const TPortableDeviceObject *c = o->GetChild(i);
            if (!c || c->ObjectType() != otFile)
                continue;
            const QDateTime modified = c->LastWriteTime();
            auto *item = new TFileItem(ui->lvFiles, QStringList{c->DisplayName(), ProgDateTimeText(modified),
                                                                SizeToStr(int64_t(c->Size()))});
            item->setData(0, Qt::UserRole, c->Index());
            item->setData(1, FileTimeRole, modified);
            const int image = ContentTypeImageIndex(c->ContentType());
            item->setData(0, Qt::UserRole + 1, image);
            item->setIcon(0, imlTypes->Icon(image));
            ++count;
        }
    }
    ui->laFiles->setText(_("Files") + QStringLiteral(" (") + QString::number(count) + QLatin1Char(')'));
}

void TPocketryMainWindow::lvFilesColumnClick(int AColumn)
{
    // The same column again turns the order; another column sorts names
    // upwards and dates and sizes downwards.
    if (AColumn == FSortColumn)
        FSortDescending = !FSortDescending;
    else
        FSortDescending = AColumn != 0;
    FSortColumn = AColumn;
    const Qt::SortOrder order = FSortDescending ? Qt::DescendingOrder : Qt::AscendingOrder;
    ui->lvFiles->header()->setSortIndicatorShown(true);
    ui->lvFiles->header()->setSortIndicator(AColumn, order);
    ui->lvFiles->sortItems(AColumn, order);
}

void TPocketryMainWindow::resizeEvent(QResizeEvent *AEvent)
{
    QWidget::resizeEvent(AEvent);
    // The date column at least as wide as a date and time in the list's font.
    ui->lvFiles->setColumnWidth(
        1, std::max(120, ui->lvFiles->fontMetrics().horizontalAdvance(ProgDateTimeText(QDateTime(QDate(2000, 12, 28), QTime(22, 58, 58)))) + 12));
    ui->lvFiles->setColumnWidth(2, 70);
    ui->lvFiles->setColumnWidth(0, std::max(80, ui->lvFiles->viewport()->width() - ui->lvFiles->columnWidth(1) - 95));
}

void TPocketryMainWindow::ApplyStyle()
{
    bool darkMode = false;
    try {
        darkMode = TUnicodeIniFile::CreateForRead(CfgFileName).ReadBool(QStringLiteral("Config"), QStringLiteral("DarkMode"), false);
    } catch (...) {
    }
    SetDarkStyle(QString::fromLatin1(DarkStyleName));
    if (FRun.UseDarkMode)
        SetDarkMode(true);
    else if (darkMode)
        ApplySystemTheme();
}

void TPocketryMainWindow::lbDevicesClick()
{
    if (Locked())
        return;
    TLock lock(*this, true);
    FRun.SelectDevice(ui->lbDevices->currentRow(), true);
}

void TPocketryMainWindow::bbRefreshClick()
{
    if (Locked())
        return;
    TLock lock(*this, true);
    FRun.LoadDeviceList(QString());
}

void TPocketryMainWindow::tvObjectsClick()
{
    if (Locked())
        return;
    if (QTreeWidgetItem *item = ui->tvObjects->currentItem())
        ShowFiles(item->data(0, Qt::UserRole).toInt());
    ConfigChange();
}

// ---- Options ----

void TPocketryMainWindow::bbDestDirClick()
{
    QString dir = GetExistingDir(StripPlaceholderDirs(ui->edDestDir->currentText()), QDir::homePath());
    if (!ShellDirDialog(_("Select destination directory"), false, false, QString(), dir))
        return;
    if (dir.size() > 1 && dir.endsWith(QLatin1Char('/')))
        dir.chop(1);
    ui->edDestDir->AddItem(dir);
    ui->edDestDir->setCurrentIndex(0);
    ui->edDestDir->setEditText(dir);
    ConfigChange();
}

void TPocketryMainWindow::bbPhDirClick()
{
    const int caret = FDestCaret;
    const QString placeholder = SelectPlaceholder(BottomLeftPos(ui->bbPhDir), ptPortable, QString());
    if (placeholder.isEmpty())
        return;
    const QString text = InsertPlaceholder(ui->edDestDir->currentText(), caret, placeholder);
    ui->edDestDir->setEditText(text);
    ui->edDestDir->lineEdit()->setCursorPosition(int(text.size()));
    FDestCaret = -1;
    ui->edDestDir->setFocus();
    ConfigChange();
}

void TPocketryMainWindow::cbCompClick()
{
    UpdateCompressionControls();
    ConfigChange();
}

void TPocketryMainWindow::bbNoCompClick()
{
    QStringList list = FRun.Options.AktNoComp;
    QString selected;
    if (EditList(TopRightPos(ui->bbNoComp, QPoint(20, 0)), _("File types not to compress"), _("Type"), QString(),
                 TSelectOptions{soEdit, soOrder, soMulti, soNoConfirm}, 2, tcLower,
                 QString::fromLatin1(DefaultNoCompTypes), list, selected)) {
        // Empty entries name no type; the list stays sorted and unique.
        FRun.Options.AktNoComp = NoCompTypesFromText(list.join(QLatin1Char(',')));
        ui->NoCompList->setText(FRun.Options.AktNoComp.join(QStringLiteral(", ")));
    }
    ConfigChange();
}

void TPocketryMainWindow::FilterBtnClick()
{
    if (FilterDialogExecute(_("Filter for filenames"), _("Backup files"), true, true, FRun.Options.Filter)) {
        ShowFilterInfo();
        ConfigChange();
    }
}

void TPocketryMainWindow::cbTimeSlotChange()
{
    int mode = ui->cbTimeSlot->currentIndex();
    if (mode < 0 || mode > 7)
        mode = 0;
    FRun.Options.TmPeriod.Mode = TTimeMode(mode);
    // A value the user sets is his: no longer the text kept because it
    // could not be read.
    if (!FFilling)
        FRun.Options.UnreadTimeSlot.remove(QStringLiteral("TimeMode"));
    ReadControls();
    ArrangeTimeSlotControls();
    ConfigChange();
}

void TPocketryMainWindow::FromDateChange()
{
    if (FFilling)
        return;
    // Kept at once: a change of the picture puts the kept values back.
    TPocketryOptions &o = FRun.Options;
    if (ShowsTime(*ui->FromDate)) {
        o.TmPeriod.DayTime = TimeToDayFraction(ui->FromDate->time());
        o.UnreadTimeSlot.remove(QStringLiteral("DayTime"));
    } else {
        o.TmPeriod.Dat1 = ui->FromDate->date();
        o.UnreadTimeSlot.remove(QStringLiteral("DateFrom"));
    }
    if (ui->cbTimeSlot->currentIndex() != 4 && ui->FromDate->date() > ui->ToDate->date()) {
        FFilling = true;
        ui->ToDate->setDate(ui->FromDate->date().addDays(1));
        FFilling = false;
        o.UnreadTimeSlot.remove(QStringLiteral("DateTo"));
    }
    ConfigChange();
}

void TPocketryMainWindow::ToDateChange()
{
    if (FFilling)
        return;
    FRun.Options.UnreadTimeSlot.remove(QStringLiteral("DateTo"));
    if (ui->FromDate->date() > ui->ToDate->date()) {
        FFilling = true;
        ui->FromDate->setDate(ui->ToDate->date());
        FFilling = false;
        FRun.Options.UnreadTimeSlot.remove(QStringLiteral("DateFrom"));
    }
    ConfigChange();
}

// ---- Buttons ----

void TPocketryMainWindow::bbCopyClick()
{
    QTextCursor cursor = ui->meProgress->textCursor();
    QApplication::clipboard()->setText(cursor.hasSelection() ? cursor.selectedText() : ui->meProgress->toPlainText());
    cursor.clearSelection();
    ui->meProgress->setTextCursor(cursor);
}

void TPocketryMainWindow::bbStartClick()
{
    if (Locked())
        return;
    TLock lock(*this);
    ReadControls();
    FRun.ClearLog();
    FRun.StartBackup();
}

void TPocketryMainWindow::bbResetClick()
{
    if (Locked() || !ConfirmDialog(TopLeftPos(ui->bbReset), _("Reset to default configuration") + QLatin1Char('?')))
        return;
    TPocketryOptions &o = FRun.Options;
    o.Overwrite = 0;
    o.Compress = o.CompressAsZip = false;
    o.Filter.SetMode(fmOff);
    o.TmPeriod.Mode = tmAll;
    o.TmPeriod.Dat2 = QDate::currentDate();
    o.TmPeriod.Dat1 = o.TmPeriod.Dat2.addMonths(-12);
    o.TmPeriod.DayTime = 0.25;
    o.TmPeriod.Days = 7;
    o.UnreadTimeSlot.clear();
    o.Destination = ui->edDestDir->currentText();
    o.ArchBit = ui->cbArchive->isChecked();
    ShowOptions();
    ui->tvObjects->clearSelection();
    FRun.Selection.clear();
    tvObjectsClick();
}

void TPocketryMainWindow::bbInfoClick()
{
    InfoDialog(GetAboutText(KvPath, ProgVersDate, 3));
}

void TPocketryMainWindow::bbHelpClick()
{
    ShowHelpTopic(QStringLiteral("kv-device.html"));
}

// ---- Window ----

bool TPocketryMainWindow::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    if (AWatched == ui->edDestDir->lineEdit()) {
        // Where a placeholder goes: the caret as the user left it.
        QLineEdit *edit = ui->edDestDir->lineEdit();
        switch (AEvent->type()) {
        case QEvent::FocusIn: FDestCaret = -1; break;
        case QEvent::FocusOut:
            if (FDestCaret < 0)
                FDestCaret = edit->cursorPosition();
            break;
        case QEvent::KeyRelease:
        case QEvent::MouseButtonRelease: FDestCaret = edit->cursorPosition(); break;
        default: break;
        }
    } else if (AWatched == ui->tvObjects && AEvent->type() == QEvent::KeyPress
               && static_cast<QKeyEvent *>(AEvent)->key() == Qt::Key_Space) {
        // Space shows the node's files without changing the task.
        if (QTreeWidgetItem *item = ui->tvObjects->currentItem())
            ShowFiles(item->data(0, Qt::UserRole).toInt());
        return true;
    }
    return QWidget::eventFilter(AWatched, AEvent);
}

void TPocketryMainWindow::keyPressEvent(QKeyEvent *AEvent)
{
    if (AEvent->key() == Qt::Key_F11 && AEvent->modifiers() == Qt::NoModifier) {
        // The hint of the focused control (or of the nearest one up that has one).
        for (const QWidget *w = focusWidget(); w; w = w->parentWidget()) {
            if (!w->toolTip().isEmpty()) {
                ShowMessageDialog(w->toolTip(), mdtCustom);
                break;
            }
            if (w == this)
                break;
        }
        return;
    }
    if (AEvent->key() == Qt::Key_F1) {
        bbHelpClick();
        return;
    }
    QWidget::keyPressEvent(AEvent);
}

void TPocketryMainWindow::showEvent(QShowEvent *AEvent)
{
    QWidget::showEvent(AEvent);
    if (FStarted)
        return;
    FStarted = true;
    if (ui->edDestDir->count() > 0 && ui->edDestDir->currentText().isEmpty())
        ui->edDestDir->setCurrentIndex(0);
    UpdateCompressionControls();
    ShowFilterInfo();
    ShowTimeSlot();
    ui->bbSave->setEnabled(false);
    ui->bbShortcut->setEnabled(false);
    ui->imgBattery->hide();
    FRun.EditStatus = esNew;
    // The second before the unattended run lets a person see the window
    // first; a window nobody can see (no display) need not wait for that.
    const QString platform = QGuiApplication::platformName();
    tmStart.setInterval(platform == QLatin1String("offscreen") || platform == QLatin1String("minimal") ? 0 : 1000);
    tmStart.start();
}

void TPocketryMainWindow::tmStartTimer()
{
    tmStart.stop();
    // A device the user picked in the first second is still being read:
    // the task's start waits for it.
    if (Locked()) {
        FStartWanted = true;
        return;
    }
    ReadControls();
    const QString platform = QGuiApplication::platformName();
    FUnseen = FRun.ForceTask && FRun.CloseProg
              && (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"));
    bool close = false;
    {
        TLock lock(*this);
        close = FRun.RunStartTimer();
        if (close) {
            // A window that closes by itself needs no close of the user's later.
            FCloseWanted = false;
        } else {
            // A window that stays shows the whole log and the device from here on.
            FUnseen = false;
            if (FDeviceUnshown && FRun.OnDeviceChanged)
                FRun.OnDeviceChanged();
            FDeviceUnshown = false;
        }
    }
    ShowOptions();
    UpdateCaption();
    if (!FRun.TaskName.isEmpty() && FRun.EditStatus == esSaved)
        ui->bbShortcut->setEnabled(true);
    if (close) {
        FRun.EditStatus = esSaved;
        SaveSettings(true);
        hide();
        emit UnattendedClosed(PocketryExitStatus(FRun.TaskRan, FRun.ErrorCount));
    }
}
