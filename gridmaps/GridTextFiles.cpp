/*
 * Proposes unused names for text exports and writes their lines through a temporary file that
 * replaces the target only once it is complete.
 */
#include "gridmaps/GridTextFiles.h"

#include <filesystem>
#include <fstream>

#include "core/TextHelpers.h"
#include "setup/FileKinds.h"

namespace telvo {

std::string ProposeExportName(const std::string& Stem) {
  for (int32_t Counter = 1;; ++Counter) {
    const std::string Name = RoomBaseName + "." + IntToStrZero(Counter, 5) + Stem + ".Txt";
    // The last counter value is returned even if that file exists, which ends the search. Nothing
    // is created here, so a second call before saving proposes the same name.
    if (Counter >= 99999 || !std::filesystem::exists(Name)) return Name;
  }
}

std::string ProposeGridExportName(const std::string& Stem, int32_t JobNo) {
  return ProposeExportName(Stem + std::to_string(JobNo));
}

bool SaveExportLines(const std::string& FileName, const std::vector<std::string>& Lines,
                     TTextEncoding Encoding, std::string& Error) {
  std::string Text;
  for (const std::string& L : Lines) Text += L + "\r\n";
  const std::string Temp = FileName + ".tmp";
  {
    // Binary mode keeps the CR LF pairs and the encoded bytes unchanged.
    std::ofstream F(Temp, std::ios::binary | std::ios::trunc);
    const std::string Bytes = EncodeText(Text, Encoding);
    F.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
    // Closing flushes the buffer, so the test below also catches late write errors.
    F.close();
    if (!F) {
      std::error_code Ignored;
      std::filesystem::remove(Temp, Ignored);
      Error = "The file \"" + FileName + "\" could not be written.";
      return false;
    }
  }
  std::error_code Ec;
  std::filesystem::rename(Temp, FileName, Ec);
  if (Ec) {
    std::filesystem::remove(Temp, Ec);
    Error = "The file \"" + FileName + "\" could not be written.";
    return false;
  }
  return true;
}

}  // namespace telvo
