#pragma once
// The commands of Tools > Directivity patterns: the plot editor, the text export and imports,
// the 3-D views, the natural copy and the six-band translation. Each command asks for its files
// and hands them to the part that works without dialogs, so that tests can call that part.

#include <string>
#include <vector>

class QWidget;

namespace telvo {

class TPolarPlotsForm;

enum class TDirectivityTool {
  NewPlot, EditPlot, ExportText, ImportAscii, ImportClf, View3D, MarkNatural, TranslateSixBands
};

// Asks for the files of the command and runs it.
void RunDirectivityTool(TDirectivityTool Tool, QWidget* Owner);

// A new plot editor, on File when one is named; nullptr when File cannot be opened.
TPolarPlotsForm* OpenPlotEditor(QWidget* Owner, const std::string& File = std::string());
// The editor on an existing .So8 file, after the checks of the name and the type.
TPolarPlotsForm* EditDirectivityPlot(const std::string& File, QWidget* Owner);
// The text export of Input as Output, after asking before an existing file is overwritten.
bool ExportSo8AsTextCommand(const std::string& Input, const std::string& Output);
// The ASCII import into Output (after the checks of the name) and a 3-D view of it.
bool ImportAsciiCommand(const std::string& Input, std::string Output, QWidget* Owner);
// A 3-D view of each file, an open view of the same file brought to the front.
void ViewDirectivityFiles(const std::vector<std::string>& Files, QWidget* Owner);
// The six-band translation into the directivity folder and a 3-D view of the new file.
bool TranslateSixBandsCommand(const std::string& File, QWidget* Owner);

}  // namespace telvo
