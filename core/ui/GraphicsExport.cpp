/*
 * Carries a drawing from an empty canvas to a file or the clipboard. The constructor settles
 * format and file name, running the save dialog for file exports, and opens a painter on an image
 * or a metafile device according to that format. The caller then draws, and Finish stamps, ends
 * the painter and encodes what was drawn. The format table links extensions, filters and
 * enumeration values by position, and LastExchangeFolder carries the folder from one export to the
 * next.
 */
#include "core/ui/GraphicsExport.h"

#include <gif_lib.h>

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QFont>
#include <QFontMetrics>
#include <QImageWriter>
#include <QMimeData>

#include <array>
#include <filesystem>
#include <vector>

#include "core/MessageDlg.h"
#include "core/ui/MetafilePaintDevice.h"

namespace telvo {

std::string LastExchangeFolder;

namespace {

namespace fs = std::filesystem;

// Rows are found by casting the enumeration value to an index and back, so a row moved without the
// enumeration would give pictures the wrong extension.
constexpr std::array<TGraphicsFormatInfo, 8> Formats{{
    {".emf", "Enhanced Meta Files"},
    {".wmf", "Windows Meta Files"},
    {".bmp", "Bitmap Files"},
    {".jpg", "Joint Picture Experts Group"},
    {".gif", "Graphics Interchange Format"},
    {".png", "Portable Network Graphics"},
    {".pcx", "ZSoft - PC Paintbrush"},
    {".tif", "Tagged image file format"},
}};

TGraphicsSaveDialog& SaveDialog() {
  static TGraphicsSaveDialog Dialog;
  return Dialog;
}

bool RunSaveDialog(TGraphicsSaveRequest& R) {
  if (SaveDialog()) return SaveDialog()(R);
  // Qt's filter: "Description (*.ext);;..."
  QStringList Filters;
  for (const TGraphicsFormatInfo& F : Formats)
    Filters << QStringLiteral("%1 (*%2)").arg(QString::fromUtf8(F.Description),
                                              QString::fromUtf8(F.Extension));
  QString Selected = Filters.value(R.FilterIndex);
  const QString Name = QFileDialog::getSaveFileName(
      nullptr, QString(), QString::fromStdString(R.FileName), Filters.join(QStringLiteral(";;")),
      &Selected);
  if (Name.isEmpty()) return false;
  R.FileName = Name.toStdString();
  // A name typed without an extension gets the default one: plot with .png becomes plot.png.
  if (fs::path(R.FileName).extension().empty()) R.FileName += R.DefaultExt;
  return true;
}

}  // namespace

const TGraphicsFormatInfo& GraphicsFormatInfo(TGraphicsExchangeFormat Format) {
  return Formats[static_cast<std::size_t>(Format) % Formats.size()];
}

// Format is written only on a match, so callers read it only after a true result. The comparison
// is case-sensitive: .PNG finds nothing.
bool GraphicsFormatOfExtension(const std::string& Ext, TGraphicsExchangeFormat& Format) {
  for (std::size_t i = 0; i < Formats.size(); ++i)
    if (Ext == Formats[i].Extension) {
      Format = static_cast<TGraphicsExchangeFormat>(i);
      return true;
    }
  return false;
}

std::string GraphicsExportFilter() {
  std::string S;
  for (const TGraphicsFormatInfo& F : Formats)
    S += std::string(F.Description) + " (*" + F.Extension + ")|*" + F.Extension + "|";
  return S;
}

TGraphicsSaveDialog SetGraphicsSaveDialog(TGraphicsSaveDialog Dialog) {
  TGraphicsSaveDialog Previous = std::move(SaveDialog());
  SaveDialog() = std::move(Dialog);
  return Previous;
}

TExchangeGraphics::TExchangeGraphics(int Width, int Height, TGraphicsDestination Destination,
                                     TGraphicsExchangeFormat Format,
                                     const std::string& SaveFileName, const std::string& Stamp,
                                     const std::string& Description, bool StampLine)
    : SelectedGraphicsExchangeFormat(Format),
      FGraphicsDestination(Destination),
      FStamp(Stamp),
      FDescription(Description) {
  if (Destination == TGraphicsDestination::graphdestFile) {
    std::string Name = SaveFileName;
    if (!Name.empty()) {
      fs::path P(Name);
      TGraphicsExchangeFormat ByName;
      // A known extension in the proposed name overrides the Format argument and is cut off:
      // chart.png proposes chart with .png as the default extension. An unknown one stays part of
      // the name.
      if (GraphicsFormatOfExtension(P.extension().string(), ByName)) {
        SelectedGraphicsExchangeFormat = ByName;
        Name = P.replace_extension().string();
      }
    } else {
      Name = "GraphicsCopy";
    }
    TGraphicsSaveRequest R;
    R.DefaultExt = GraphicsFormatInfo(SelectedGraphicsExchangeFormat).Extension;
    R.FileName = LastExchangeFolder.empty()
                     ? Name
                     : (fs::path(LastExchangeFolder) / fs::path(Name).filename()).string();
    R.Filter = GraphicsExportFilter();
    R.FilterIndex = static_cast<int>(Format);
    if (RunSaveDialog(R)) {
      fs::path Chosen(R.FileName);
      TGraphicsExchangeFormat ByChoice;
      // The extension chosen in the dialog has the last word on the format. An unknown one keeps
      // the format and is replaced below, so plot.dat with PNG selected is saved as plot.png.
      if (GraphicsFormatOfExtension(Chosen.extension().string(), ByChoice))
        SelectedGraphicsExchangeFormat = ByChoice;
      LastExchangeFolder = Chosen.parent_path().string();
      FSaveFileName = Chosen.replace_extension().string() +
                      GraphicsFormatInfo(SelectedGraphicsExchangeFormat).Extension;
    } else {
      // A cancelled dialog still gets a canvas below, so Canvas stays valid and Finish can throw
      // the drawing away.
      Ok = false;
    }
  }
  if (StampLine) Height += 10;
  // A QImage without width or height is null and cannot be painted on.
  FWidth = std::max(1, Width);
  FHeight = std::max(1, Height);
  if (IsMetafile()) {
    FMetafile = std::make_unique<TMetafilePaintDevice>(
        FWidth, FHeight, FStamp.empty() ? FDescription : FDescription + " " + FStamp);
    FPainter = std::make_unique<QPainter>(FMetafile.get());
  } else {
    FImage = QImage(FWidth, FHeight, QImage::Format_RGB32);
    FPainter = std::make_unique<QPainter>(&FImage);
  }
  // A new QImage has uninitialised pixels, so the background must be painted before the caller
  // draws.
  FPainter->fillRect(0, 0, FWidth, FHeight, Qt::white);
}

TExchangeGraphics::~TExchangeGraphics() {
  if (!FFinished) Finish();
}

bool TExchangeGraphics::IsMetafile() const {
  return SelectedGraphicsExchangeFormat == TGraphicsExchangeFormat::graphEMF ||
         SelectedGraphicsExchangeFormat == TGraphicsExchangeFormat::graphWMF;
}

void TExchangeGraphics::Stamp() {
  if (FStamp.empty()) return;
  QPainter& P = *FPainter;
  P.save();
  QFont Font = P.font();
  Font.setPointSize(8);
  P.setFont(Font);
  P.setPen(Qt::blue);
  P.setBrush(Qt::NoBrush);
  const QFontMetrics M(Font, P.device());
  const QString Text = QString::fromStdString(FStamp);
  // A stamp wider than the picture is left out. drawText takes the baseline: with picture height
  // 210, text height 13 and ascent 10 it is 210 - 13 - 1 + 10 = 206, which leaves one pixel free
  // below the text.
  if (FWidth >= M.horizontalAdvance(Text))
    P.drawText(4, FHeight - M.height() - 1 + M.ascent(), Text);
  P.restore();
}

bool TExchangeGraphics::Finish() {
  if (FFinished) return true;
  FFinished = true;
  Stamp();
  // The painter must be gone before the image or metafile is read and the device freed.
  FPainter->end();
  FPainter.reset();
  // A cancelled export has nothing to save and does not count as a failure.
  if (!Ok) return true;
  const std::string Name = FSaveFileName;
  bool Saved = true;
  if (IsMetafile()) {
    const bool Enhanced = SelectedGraphicsExchangeFormat == TGraphicsExchangeFormat::graphEMF;
    const std::vector<uint8_t> Bytes =
        Enhanced ? EmfBytes(FMetafile->Picture()) : WmfBytes(FMetafile->Picture());
    FMetafile.reset();
    const QByteArray Data(reinterpret_cast<const char*>(Bytes.data()),
                          static_cast<qsizetype>(Bytes.size()));
    if (FGraphicsDestination == TGraphicsDestination::graphdestClipboard) {
      auto* Mime = new QMimeData;
      Mime->setData(Enhanced ? QStringLiteral("image/x-emf") : QStringLiteral("image/x-wmf"), Data);
      // The clipboard takes ownership of Mime.
      QApplication::clipboard()->setMimeData(Mime);
      return true;
    }
    QFile File(QString::fromStdString(Name));
    Saved = File.open(QIODevice::WriteOnly) && File.write(Data) == Data.size();
  } else if (FGraphicsDestination == TGraphicsDestination::graphdestClipboard) {
    QApplication::clipboard()->setImage(FImage);
    return true;
  } else {
    const QString QName = QString::fromStdString(Name);
    switch (SelectedGraphicsExchangeFormat) {
      case TGraphicsExchangeFormat::graphJpeg: Saved = FImage.save(QName, "JPG"); break;
      case TGraphicsExchangeFormat::graphGif: Saved = SaveImageAsGif(FImage, Name); break;
      case TGraphicsExchangeFormat::graphPng: {
        QImageWriter W(QName, "PNG");
        W.setCompression(9);
        Saved = W.write(FImage);
        break;
      }
      case TGraphicsExchangeFormat::graphTif: Saved = FImage.save(QName, "TIFF"); break;
      default: Saved = FImage.save(QName, "BMP"); break;
    }
  }
  if (!Saved)
    ShowMessageDlg("The picture could not be saved as " + Name, TMsgDlgType::mtError, mbOK);
  return Saved;
}

bool SaveImageAsGif(const QImage& Image, const std::string& FileName) {
  const QImage Indexed =
      Image.convertToFormat(QImage::Format_Indexed8, Qt::DiffuseDither | Qt::ThresholdAlphaDither);
  const QList<QRgb> Table = Indexed.colorTable();
  // giflib accepts only power-of-two map sizes, so a table of 40 colours is filled up to 256 with
  // black that no pixel refers to.
  std::vector<GifColorType> Colours(256, GifColorType{0, 0, 0});
  for (int i = 0; i < std::min<int>(256, static_cast<int>(Table.size())); ++i)
    Colours[static_cast<std::size_t>(i)] = {static_cast<GifByteType>(qRed(Table[i])),
                                            static_cast<GifByteType>(qGreen(Table[i])),
                                            static_cast<GifByteType>(qBlue(Table[i]))};
  int Error = 0;
  GifFileType* Gif = EGifOpenFileName(FileName.c_str(), false, &Error);
  if (Gif == nullptr) return false;
  ColorMapObject* Map = GifMakeMapObject(256, Colours.data());
  bool Ok = Map != nullptr &&
            EGifPutScreenDesc(Gif, Indexed.width(), Indexed.height(), 8, 0, Map) == GIF_OK &&
            EGifPutImageDesc(Gif, 0, 0, Indexed.width(), Indexed.height(), false, nullptr) ==
                GIF_OK;
  // Written row by row because QImage pads its rows to four bytes: 101 pixels take 104. The first
  // failing call ends the loop.
  for (int y = 0; Ok && y < Indexed.height(); ++y)
    Ok = EGifPutLine(Gif, const_cast<GifPixelType*>(Indexed.constScanLine(y)), Indexed.width()) ==
         GIF_OK;
  // giflib keeps its own copy of the map given with the screen description.
  if (Map != nullptr) GifFreeMapObject(Map);
  // The close comes first in the condition so that it runs, and frees Gif, after a failed write
  // too.
  return EGifCloseFile(Gif, &Error) == GIF_OK && Ok;
}

}  // namespace telvo
