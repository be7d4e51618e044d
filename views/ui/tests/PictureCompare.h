#pragma once
// What the window tests of the 3-D views share to judge a picture: counting pixels of one colour
// and comparing a picture with the one kept in tests/data under a tolerance for the small
// differences of font rendering. TELVO_UPDATE_PICTURES=1 writes the kept pictures afresh (look
// at them before keeping them).

#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace telvo::testing {

// Pixels of exactly this colour.
inline int CountColour(const QImage& Image, QRgb Colour) {
  int n = 0;
  for (int y = 0; y < Image.height(); ++y)
    for (int x = 0; x < Image.width(); ++x) n += Image.pixel(x, y) == Colour;
  return n;
}

// Share of pixels whose colour differs by more than Tolerance in any channel.
inline double DifferingShare(const QImage& A, const QImage& B, int Tolerance) {
  if (A.size() != B.size()) return 1;
  int64_t Differing = 0;
  for (int y = 0; y < A.height(); ++y)
    for (int x = 0; x < A.width(); ++x) {
      const QRgb a = A.pixel(x, y), b = B.pixel(x, y);
      if (std::abs(qRed(a) - qRed(b)) > Tolerance || std::abs(qGreen(a) - qGreen(b)) > Tolerance ||
          std::abs(qBlue(a) - qBlue(b)) > Tolerance)
        ++Differing;
    }
  return static_cast<double>(Differing) / (A.width() * A.height());
}

// The picture matches tests/data/<Name>.png but for less than half a percent of its pixels.
inline void ExpectLooksAsKeptPicture(const QImage& Picture, const std::string& Name) {
  const std::string Kept = std::string(TELVO_TEST_DATA) + "/" + Name + ".png";
  if (qEnvironmentVariable("TELVO_UPDATE_PICTURES") == QStringLiteral("1"))
    Picture.save(QString::fromStdString(Kept));
  const QImage Expected(QString::fromStdString(Kept));
  ASSERT_FALSE(Expected.isNull()) << Kept << " is missing";
  EXPECT_LT(DifferingShare(Picture.convertToFormat(QImage::Format_RGB32),
                           Expected.convertToFormat(QImage::Format_RGB32), 48),
            0.005)
      << Name;
}

}  // namespace telvo::testing
