/*
 * Builds the modeller's caption and message texts and finds the files and folders its dialogs
 * start from. The functions keep no state, and the file lookups ask the disk afresh on each call.
 */
#include "formvale/ModellerTexts.h"

#include <filesystem>
#include <system_error>

#include "platform/Folders.h"

namespace telvo::formvale {

std::string CaptionFor(const std::string& FileName) {
  return FileName.empty() ? ModellerCaption : ModellerCaption + " - " + FileName;
}

std::string ProjectPreviewPicture(const std::string& ProjectFile) {
  if (ProjectFile.empty()) return {};
  const std::string Picture = std::filesystem::path(ProjectFile).replace_extension(".jpg").string();
  // With an error code the test does not throw when the path cannot be examined; such a picture
  // counts as missing.
  std::error_code Ec;
  return std::filesystem::is_regular_file(Picture, Ec) ? Picture : std::string();
}

std::string SameNameAsPictureText(const std::string& Name) {
  return "Attempting  to give room the same name as the choosen background drawing: " + Name +
         "\r\nplease choose another room name.";
}

std::string PictureNotFoundText() {
  return "Background image:  not found, locate it?\r\n   (Click cancel to discard of image info - you will not get "
         "this question again - if saving the model)";
}

std::string ProjectStartFolder(const std::string& NewestRecentFile) {
  namespace fs = std::filesystem;
  std::error_code Ec;
  // The recent file's folder is returned without a look at the disk, unlike the folders tried
  // below.
  if (!NewestRecentFile.empty()) return fs::path(NewestRecentFile).parent_path().string();
  // The order matters: "rooms/" is the parent of the first choice and would hide it if tried
  // first.
  for (const char* Sub : {"rooms/Ksx/", "rooms/"}) {
    const std::string Folder = platform::UserFolder() + Sub;
    if (fs::is_directory(Folder, Ec)) return Folder;
  }
  // Without a documents folder the dialog would take its name for the file's name.
  const std::string Documents = platform::DocumentsFolder();
  return fs::is_directory(Documents, Ec) ? Documents : platform::HomeFolder();
}

}  // namespace telvo::formvale
