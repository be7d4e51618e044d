/*
 * Runs the conversion of old result files and gathers its problems into one warning, one per line;
 * without problems the user sees nothing.
 */
#include "assignment/RoomTables.h"

#include <string>

#include "core/MessageDlg.h"
#include "parameters/ResultFileConversion.h"
#include "room/RoomModel.h"
#include "sources/SourceLists.h"

namespace telvo {

void ConvertResultFilesToVersion11(int32_t StoredVersion) {
  // Without a receiver list the count passed is 0.
  const TResultConversionOutcome Outcome =
      ConvertOldResultFiles(StoredVersion, ReceiverList ? ReceiverList->Count() : 0);
  if (Outcome.Problems.empty()) return;
  std::string Text = "Some result files of the room could not be converted:";
  for (const std::string& P : Outcome.Problems) Text += "\r\n" + P;
  ShowMessageDlg(Text, TMsgDlgType::mtWarning, mbOK);
}

}  // namespace telvo
