/*
 * Converts ray-strike records between memory and the file's bytes and finds the rays in a record
 * sequence. ReadRayStrikeFile loads the bytes and ParseRayStrikeRecords decodes them;
 * SplitRayStrikeRays, called separately, then marks where each ray begins and how many records it
 * has. Failures come back as false with a message in Error.
 */
#include "calc/trace/RayStrikeFile.h"

#include <cstddef>
#include <fstream>
#include <iterator>

#include "core/LittleEndian.h"
#include "setup/FileKinds.h"

namespace telvo {

// Writes field by field at the packed record's offsets, so the layout does not depend on how
// TReflPath lies in memory. Out must have room for 21 bytes.
void PutReflPath(uint8_t* Out, const TReflPath& R) {
  PutLittleEndian<int32_t>(Out + offsetof(TReflPathRecord, EndSurface), R.EndSurface);
  uint8_t* Pt = Out + offsetof(TReflPathRecord, EndPt);
  PutLittleEndian<float>(Pt, R.EndPt.x);
  PutLittleEndian<float>(Pt + 4, R.EndPt.y);
  PutLittleEndian<float>(Pt + 8, R.EndPt.z);
  Out[offsetof(TReflPathRecord, WasTransmitted)] = R.WasTransmitted;
  PutLittleEndian<float>(Out + offsetof(TReflPathRecord, CosIncidence), R.CosIncidence);
}

TReflPath GetReflPath(const uint8_t* In) {
  TReflPath R;
  R.EndSurface = GetLittleEndian<int32_t>(In + offsetof(TReflPathRecord, EndSurface));
  const uint8_t* Pt = In + offsetof(TReflPathRecord, EndPt);
  R.EndPt = TSPt3D(GetLittleEndian<float>(Pt), GetLittleEndian<float>(Pt + 4),
                   GetLittleEndian<float>(Pt + 8));
  R.WasTransmitted = In[offsetof(TReflPathRecord, WasTransmitted)];
  R.CosIncidence = GetLittleEndian<float>(In + offsetof(TReflPathRecord, CosIncidence));
  return R;
}

std::string RayStrikeFileName(int32_t UserNo) { return RoomFileNameOfKind(TFiles::His, UserNo); }

bool ParseRayStrikeRecords(const uint8_t* Bytes, std::size_t Size, std::vector<TReflPath>& Records,
                           std::string& Error) {
  // Tested before Records is cleared, so a bad size leaves the caller's records as they were. 63
  // bytes give 3 records, 64 fail, and 0 bytes give an empty list and true.
  if (Size % ReflPathSize != 0) {
    Error = "The ray-strike file ends inside a record.";
    return false;
  }
  Records.clear();
  Records.reserve(Size / ReflPathSize);
  for (std::size_t Pos = 0; Pos < Size; Pos += ReflPathSize)
    Records.push_back(GetReflPath(Bytes + Pos));
  return true;
}

bool ReadRayStrikeFile(const std::string& FileName, std::vector<TReflPath>& Records,
                       std::string& Error) {
  std::ifstream In(FileName, std::ios::binary);
  if (!In) {
    Error = "The ray-strike file \"" + FileName + "\" cannot be read.";
    return false;
  }
  // The extra parentheses keep this from being parsed as a function declaration.
  const std::vector<uint8_t> Bytes((std::istreambuf_iterator<char>(In)),
                                   std::istreambuf_iterator<char>());
  if (In.bad()) {
    Error = "The ray-strike file \"" + FileName + "\" cannot be read.";
    return false;
  }
  return ParseRayStrikeRecords(Bytes.data(), Bytes.size(), Records, Error);
}

bool SplitRayStrikeRays(const std::vector<TReflPath>& Records, std::vector<TRayStrikeRay>& Rays,
                        std::string& Error) {
  Rays.clear();
  std::size_t i = 0;
  const std::size_t n = Records.size();
  while (i < n) {
    const std::size_t First = i;
    const auto Broken = [&](const char* Why) {
      Error = "Ray " + std::to_string(Rays.size() + 1) + " (record " + std::to_string(First + 1) +
              ") " + Why + ".";
      return false;
    };
    // The shortest ray has three records: normal, start and end. The count test also keeps the
    // look at i + 1 inside the list.
    if (n - i < 3 || Records[i].EndSurface != RayMarkRecord ||
        Records[i + 1].EndSurface != RayMarkRecord)
      return Broken("does not begin with its normal and start records");
    i += 2;
    while (i < n && Records[i].EndSurface >= 0) ++i;
    if (i < n && Records[i].EndSurface == TerminationRecord) ++i;
    // Normal, start and end records all carry -1, so only their place tells them apart. The
    // surfaces -1 -1 4 7 -2 -1 give First 0 and Count 6.
    if (i >= n || Records[i].EndSurface != RayMarkRecord) return Broken("has no end record");
    ++i;
    Rays.push_back({First, i - First});
  }
  return true;
}

}  // namespace telvo
