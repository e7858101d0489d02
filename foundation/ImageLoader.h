#pragma once
// Icon packs: zip archives of SVG files in the folder "images" beside the
// program, one per icon group and style, named "<group>-<style>.zip"
// (default-plain.zip, dialogs-plain.zip, content-plain.zip). The program
// loads the packs of its groups once at start-up; every form then takes from
// them the icons that have the names of its own icons.
//
// Styles: 0 "none" (no pack is used: the forms keep their built-in icons)
// and 1 "plain". The style comes from the start option "design" (/design:p),
// else from IconStyle in [Config] of the configuration file.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

struct zip;
class TSVGIconImageCollection;

inline constexpr int IconStyleCount = 2;
// "none", "plain".
QString IconStyleName(int Style);

// One loaded pack: the whole file in memory and a zip reader on it.
class TZipImages
{
public:
    TZipImages() = default;
    ~TZipImages();
    TZipImages(const TZipImages &) = delete;
    TZipImages &operator=(const TZipImages &) = delete;

    QString ImgGroup;
    QByteArray Data;
    // Opened on Data for reading; null when the pack was empty or unreadable.
    zip *ZipFile = nullptr;

    // Reads the entry Name (compared without regard to case) anew from the
    // pack; false when there is no reader, no such entry or it cannot be read.
    bool ReadEntry(const QString &Name, QByteArray &Content) const;
};

// The packs in the order loaded.
class TZipImageCollection
{
public:
    // When the file AZipName exists: adds a pack of the group AImgGroup with
    // the file's content (what could be read) and, when that is not empty, a
    // zip reader on it. Returns the new pack; nullptr (nothing added) when
    // the file does not exist.
    TZipImages *AddZipImages(const QString &AImgGroup, const QString &AZipName);
    // The zip reader of the first pack of the group (compared without regard
    // to case); nullptr when there is none or it has no reader.
    zip *GetZipFile(const QString &AImgGroup) const;
    // The first pack of the group that has a reader; nullptr otherwise.
    const TZipImages *GetZipImages(const QString &AImgGroup) const;

    int Count() const { return static_cast<int>(m_items.size()); }
    const TZipImages *Item(int index) const { return m_items.at(index).get(); }
    void Clear() { m_items.clear(); }
    void BeginUpdate() {}
    void EndUpdate() {}

private:
    std::vector<std::unique_ptr<TZipImages>> m_items;
};

// The program's packs.
extern TZipImageCollection IconPacks;

// The style index from the option "design" of Args (value compared with the
// first characters of "none" and "plain"; anything else gives 0), else
// IconStyle in [Config] of CfgFileName, or of the file of that name in the
// program folder when CfgFileName does not exist; 0 when neither exists.
// A configured value other than 0 and 1 gives 0.
int GetIconStyle(const QStringList &Args);
int GetIconStyle();

// Keeps ImageDir, chooses the style and loads the packs of the group
// "default" and of each of Groups from ProgramDir + ImageDir (a relative
// ImageDir) as "<group>-<style>.zip". Packs loaded before are dropped.
void LoadIconPacks(const QString &ImageDir, const QStringList &Groups);

// The style and image folder LoadIconPacks chose.
int IconStyle();
QString IconImageDir();

// With a style other than "none": every icon of the collections whose name
// + ".svg" is an entry of the pack of Group ("default" when empty) gets
// that SVG (read anew each time); icons without an entry, or whose entry
// does not parse, keep theirs.
void LoadSvgIcons(const QString &Group, const QList<TSVGIconImageCollection *> &IconCollections);
// LoadSvgIcons for the group "default".
void LoadDefaultSvgIcons(const QList<TSVGIconImageCollection *> &IconCollections);
