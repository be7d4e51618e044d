#pragma once
// "Load impulse response": each chosen response opens in a measured-response window; several
// responses with no other room open also go into the statistics room, as one group of its
// receivers, with their parameters stored as the measured values of one job, and the parameter
// results window opens on them.

#include <functional>
#include <string>
#include <vector>

namespace telvo {

class TParameters;

// AssignRoom assigns the room named by RoomBaseName (the main window's assignment with table
// rebuild and display); false when it failed. Returns the results window opened (null when the
// responses were only opened).
TParameters* LoadImpulseResponses(const std::vector<std::string>& Files,
                                  const std::function<bool()>& AssignRoom);

// The job under which the next set of responses is stored (1 ... 1000).
int& WaveStatisticsJobNumber();

}  // namespace telvo
