#pragma once
// Pictures of what a window shows, to a file or to the clipboard. A window makes a
// TExchangeGraphics with the picture's size, the format and destination of the program set-up,
// draws on its Canvas() while Ok is set, and calls Finish (or lets the object go): the stamp
// text is written in the lower left corner, the drawing converted to the chosen format and put
// on the clipboard or saved.
//
// The two metafile formats are written as enhanced metafiles and as Windows metafiles with a
// placeable header, the description and the stamp as the metafile's comment; on the clipboard they
// are image/x-emf and image/x-wmf. GIF pictures are reduced to 256 colours with Floyd-Steinberg
// dithering; the PCX choice saves the bitmap in its own format under the .pcx name.

#include <QImage>
#include <QPainter>

#include <functional>
#include <memory>
#include <string>

#include "setup/ProgramSetup.h"


namespace telvo {

class TMetafilePaintDevice;

struct TGraphicsFormatInfo {
  const char* Extension;
  const char* Description;
};
// Extension and save-dialog description of each format, in the order of the enumeration.
const TGraphicsFormatInfo& GraphicsFormatInfo(TGraphicsExchangeFormat Format);
// The first format whose extension equals Ext exactly (".png"); False when none does.
bool GraphicsFormatOfExtension(const std::string& Ext, TGraphicsExchangeFormat& Format);
// The save dialog's filter: description (*ext)|*ext| for every format in order.
std::string GraphicsExportFilter();

// The save dialog of an export: FileName goes in as the proposal and comes out as the choice;
// False when the user cancelled.
struct TGraphicsSaveRequest {
  std::string FileName;
  std::string DefaultExt;
  std::string Filter;
  int FilterIndex = 0;  // the pre-selected filter, from 0
};
using TGraphicsSaveDialog = std::function<bool(TGraphicsSaveRequest& Request)>;
// Installs the dialog that exports run (empty: the platform's file dialog); returns the previous.
TGraphicsSaveDialog SetGraphicsSaveDialog(TGraphicsSaveDialog Dialog);

// The folder of the last picture saved, proposed by the next save dialog.
extern std::string LastExchangeFolder;

class TExchangeGraphics {
 public:
  TExchangeGraphics(int Width, int Height, TGraphicsDestination Destination,
                    TGraphicsExchangeFormat Format, const std::string& SaveFileName,
                    const std::string& Stamp, const std::string& Description, bool StampLine);
  ~TExchangeGraphics();
  TExchangeGraphics(const TExchangeGraphics&) = delete;
  TExchangeGraphics& operator=(const TExchangeGraphics&) = delete;

  // Where the caller draws (only while Ok).
  QPainter& Canvas() { return *FPainter; }
  // Stamps, converts and delivers the picture; the canvas is gone afterwards. False when the
  // picture could not be saved (reported to the user).
  bool Finish();

  bool Ok = true;
  TGraphicsExchangeFormat SelectedGraphicsExchangeFormat;
  TGraphicsDestination FGraphicsDestination;
  std::string FSaveFileName;
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }

 private:
  bool IsMetafile() const;
  void Stamp();

  std::string FStamp;
  std::string FDescription;
  int FWidth = 0, FHeight = 0;
  QImage FImage;
  std::unique_ptr<TMetafilePaintDevice> FMetafile;
  std::unique_ptr<QPainter> FPainter;
  bool FFinished = false;
};

// Writes Image as a GIF picture of at most 256 colours; False on failure.
bool SaveImageAsGif(const QImage& Image, const std::string& FileName);

}  // namespace telvo
