#pragma once
// The statistics room of several measured responses: a box whose receivers stand for the
// responses, so that the spread of their parameters can be studied with the tools made for
// simulated receivers. Each set of responses loaded into it is one group of receivers and is
// stored under its own job.

#include <array>
#include <string>
#include <vector>

namespace telvo {

// The room file (geometry language) of a box 0 ... n + 1 m long, 4 m wide and 3 m high: n
// receivers fit at x = 1 ... n m.
std::vector<std::string> StatisticsRoomLines(int NResponses);
// Writes it as the room file of Base (the parametric geometry); raises EWriteError.
void WriteStatisticsRoom(const std::string& Base, int NResponses);

// The group of the next set: 1 + the number after "#Job" in the last word of the last receiver's
// description; 1 when there is none or it is not a number.
int StatisticsGroupNumber(const std::string& LastDescription);
// The receiver of a response: the file name without folder and extension + " #Job" + group.
std::string StatisticsReceiverDescription(const std::string& WaveFile, int Group);
// Receiver r stands at (r, 0, 1.2) m.
std::array<double, 3> StatisticsReceiverPosition(int Number);
// The job after Job (1 ... 1000, then 1 again).
inline int NextStatisticsJob(int Job) { return Job % 1000 + 1; }

}  // namespace telvo
