#pragma once
// The modeller's own texts: captions, file names and messages that the window and its tests share.

#include <string>

namespace telvo::formvale {

inline const std::string ModellerCaption = "Telvo extrusion modeller version 4.03";
inline const std::string AboutTitle = "Telvo Extrusion Modeller 4.01";
inline const std::string MruFileName = "Formvale.mru";
inline const std::string KsxFilter = "Telvo Extrusion surface file (*.KSX *.ksx)";
inline const std::string NotBesideTelvoText =
    "formvale is terminating!\r\n  This program must reside in the same directory as telvo in "
    "order to run.";
inline const std::string ClearWithoutSavingText = "Clear workspace without saving?";
inline const std::string CloseWithoutSavingText = "Close Extrusion Modeller without saving?";

// The caption for the project FileName (empty: none).
std::string CaptionFor(const std::string& FileName);
// The refusal of a project named like its background picture.
std::string SameNameAsPictureText(const std::string& Name);
// The question when the background picture of a project is missing.
std::string PictureNotFoundText();

// The picture shown beside a project in the open dialog: its name with the extension ".jpg",
// when that file exists; else empty.
std::string ProjectPreviewPicture(const std::string& ProjectFile);

// The open dialog's start folder: the folder of the newest recent file, else the user's
// "rooms/Ksx/" or "rooms/" folder, else the documents folder.
std::string ProjectStartFolder(const std::string& NewestRecentFile);

}  // namespace telvo::formvale
