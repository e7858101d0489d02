#pragma once
// The pure parts of the text viewer: decoding a file's bytes, counting its
// lines as the memo shows them, and searching the text.

#include <QByteArray>
#include <QString>

// The code page used for files read "in the system's ANSI code page":
// UTF-8 on Linux.
inline constexpr int AnsiCodePage = 65001;

// Decodes the bytes of a text file. CodePage > 0: that code page (its own
// byte-order mark skipped); 0: a byte-order mark decides (UTF-8, UTF-16LE,
// UTF-16BE; skipped), else the ANSI code page. A code page the system
// cannot convert sets InvalidCodePage and the ANSI code page is used.
// Line ends become LF (CR LF and lone CR alike). The encoding is decided
// before anything is removed, then every U+0000 is dropped, so UTF-16
// files keep their text.
QString DecodeViewerText(const QByteArray &Bytes, int CodePage, bool &InvalidCodePage);

// The number of lines of a text as a memo counts them: a line break at the
// very end opens no further line; an empty text has none.
int MemoLineCount(const QString &Text);

// Searches Text for What, down from SelEnd or up from SelStart (the match
// must begin before SelStart); returns the match's position or -1.
struct TSearchOptions
{
    bool Down = false;
    bool MatchCase = false;
    bool WholeWord = false;
};
int FindInText(const QString &Text, const QString &What, int SelStart, int SelEnd, const TSearchOptions &Options);

// The code page DecodeViewerText decodes Bytes with (the ANSI code page for
// one the system cannot convert).
int ViewerCodePage(const QByteArray &Bytes, int CodePage);

// How a delete in the viewer's text maps onto the file's bytes.
enum class TViewerDelete {
    Done,         // Out and the byte range are set
    NotClean,     // a position inside a line that does not encode back to its bytes
    LineEndsJoin, // a CR before the gap and an LF after it would become one line end
    BecomesBom,   // the text after the gap would open the file as a byte-order mark
                  // and so be read otherwise (or in another encoding)
    BytesJoin     // the bytes on both sides of the gap would read as other
                  // characters than the view keeps
};

// Removes the characters SelStart..SelEnd of the text that DecodeViewerText
// (Bytes, CodePage) shows from the file's bytes themselves, so every other
// byte, the byte-order mark or its absence and the line ends stay as they
// were: Out is Bytes without the bytes From..To. A line break in the text
// stands for the file's own CR LF, CR or LF. A position inside a line needs
// that line to encode back to exactly its bytes; where it does not (a lossy
// decode, zero bytes), or where the text cannot be matched to the bytes at
// all, the result is NotClean. Out must decode to exactly the text without
// the selection, else the result names why it would not (LineEndsJoin,
// BecomesBom, BytesJoin). Out, From and To are set only for Done.
TViewerDelete DeleteViewerBytes(const QByteArray &Bytes, int CodePage, int SelStart, int SelEnd, QByteArray &Out,
                                qsizetype *From = nullptr, qsizetype *To = nullptr);
