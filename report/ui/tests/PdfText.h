#pragma once
// What tests read back from a printed PDF file: its text (pdftotext, layout kept), its page
// count (pdfinfo) and the picture of its first page (pdftoppm).

#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <string>

namespace telvo::testing {

inline std::string RunPdfTool(const QString& Tool, const QStringList& Arguments) {
  QProcess P;
  P.start(Tool, Arguments);
  if (!P.waitForFinished(30000)) return {};
  return P.readAllStandardOutput().toStdString();
}

inline std::string PdfText(const std::string& Pdf) {
  return RunPdfTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QString::fromStdString(Pdf), QStringLiteral("-")});
}

inline int PdfPageCount(const std::string& Pdf) {
  const std::string Info = RunPdfTool(QStringLiteral("pdfinfo"), {QString::fromStdString(Pdf)});
  const auto At = Info.find("Pages:");
  return At == std::string::npos ? 0 : std::stoi(Info.substr(At + 6));
}

// The title of the print job as the PDF keeps it.
inline std::string PdfTitle(const std::string& Pdf) {
  const std::string Info = RunPdfTool(QStringLiteral("pdfinfo"), {QString::fromStdString(Pdf)});
  const auto At = Info.find("Title:");
  if (At == std::string::npos) return {};
  const auto Start = Info.find_first_not_of(' ', At + 6);
  return Info.substr(Start, Info.find('\n', Start) - Start);
}

// The first page of the PDF as a picture at Dpi, in grey when asked; Png is the picture's file
// name without its ".png". A null picture when the tool failed.
inline QImage PdfPageImage(const std::string& Pdf, const std::string& Png, int Dpi,
                           bool Grey = false) {
  QStringList Arguments{QStringLiteral("-r"), QString::number(Dpi), QStringLiteral("-png"),
                        QStringLiteral("-singlefile")};
  if (Grey) Arguments.append(QStringLiteral("-gray"));
  Arguments << QString::fromStdString(Pdf) << QString::fromStdString(Png);
  RunPdfTool(QStringLiteral("pdftoppm"), Arguments);
  return QImage(QString::fromStdString(Png + ".png"));
}

}  // namespace telvo::testing
