#pragma once
// A sound card of the tests: alsa-lib's answers made up, so that the sound-card layer and the
// windows on it run without a card.

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/SoundCard.h"

namespace telvo::platform {

// A mixer whose elements step evenly in dB from MinDb (raw MinRaw) to MaxDb; a side whose MinDb
// is below MuteDb has its lowest step muted and the rest from MuteFloor on.
class TFakeMixer final : public TMixerBackend {
 public:
  std::vector<TMixerElement> List;
  // The steps set, (element, output) -> step: the card's, shared by every mixer opened on it.
  std::shared_ptr<std::map<std::pair<int, bool>, long>> Steps =
      std::make_shared<std::map<std::pair<int, bool>, long>>();
  std::map<std::pair<int, bool>, bool> Muted;
  long& Step(int E, bool Out) { return (*Steps)[{E, Out}]; }
  double MuteFloor = -60;
  int Events = 0;

  std::vector<TMixerElement> Elements() override { return List; }
  double DbOfRaw(int E, bool Out, long R) override {
    const TMixerSide& S = List[static_cast<std::size_t>(E)].Side(Out);
    if (S.MinDb <= MuteDb) {
      if (R == S.MinRaw) return S.MinDb;
      return MuteFloor + (S.MaxDb - MuteFloor) * double(R - S.MinRaw - 1) / double(S.MaxRaw - S.MinRaw - 1);
    }
    return S.MinDb + (S.MaxDb - S.MinDb) * double(R - S.MinRaw) / double(S.MaxRaw - S.MinRaw);
  }
  double Db(int E, bool Out) override { return DbOfRaw(E, Out, Step(E, Out)); }
  void SetDb(int E, bool Out, double Db) override {
    const TMixerSide& S = List[static_cast<std::size_t>(E)].Side(Out);
    long R = S.MinRaw;
    for (long K = S.MinRaw; K <= S.MaxRaw; ++K)
      if (DbOfRaw(E, Out, K) <= Db + 1e-9) R = K;
    Step(E, Out) = R;
  }
  void Unmute(int E, bool Out) override { Muted[{E, Out}] = false; }
  void HandleEvents() override { ++Events; }
};

inline TMixerSide DbSide(long Steps, double MinDb, double MaxDb) {
  TMixerSide S;
  S.HasVolume = S.HasSwitch = S.HasDb = true;
  S.MaxRaw = Steps;
  S.MinDb = MinDb;
  S.MaxDb = MaxDb;
  return S;
}

inline TMixerElement Element(const std::string& Name, TMixerSide Playback, TMixerSide Capture = {}, unsigned Index = 0) {
  TMixerElement E;
  E.Name = Name;
  E.Index = Index;
  E.Playback = Playback;
  E.Capture = Capture;
  return E;
}

// A card whose hardware devices take the formats given, with one mixer per card name.
class TFakeApi final : public TSoundCardApi {
 public:
  std::map<std::string, std::vector<TAudioSampleFormat>> Formats;
  std::map<std::string, std::vector<TMixerElement>> Mixers;
  // The rates each device records at; a device not named takes every rate.
  std::map<std::string, std::vector<double>> Rates;
  std::vector<std::string> MixersOpened;
  // The steps of each card's mixer (all at the top at first).
  std::map<std::string, std::shared_ptr<std::map<std::pair<int, bool>, long>>> Steps;

  std::vector<TAudioSampleFormat> HardwareFormats(const std::string& Pcm, bool) override {
    const auto It = Formats.find(Pcm);
    return It == Formats.end() ? std::vector<TAudioSampleFormat>{} : It->second;
  }
  std::unique_ptr<TMixerBackend> OpenMixer(const std::string& Card) override {
    MixersOpened.push_back(Card);
    const auto It = Mixers.find(Card);
    if (It == Mixers.end()) return nullptr;
    auto M = std::make_unique<TFakeMixer>();
    M->List = It->second;
    auto& S = Steps[Card];
    if (!S) {
      S = M->Steps;
      for (int E = 0; E < static_cast<int>(M->List.size()); ++E)
        for (const bool Out : {true, false}) M->Step(E, Out) = M->List[static_cast<std::size_t>(E)].Side(Out).MaxRaw;
    }
    M->Steps = S;
    return M;
  }
  std::vector<double> SampleRates(const std::string& Device, int, TAudioSampleFormat, bool) override {
    const auto It = Rates.find(Device);
    return It == Rates.end() ? std::vector<double>{} : It->second;
  }
  long& Step(const std::string& Card, int E, bool Out) { return (*Steps.at(Card))[{E, Out}];
  }
};

}  // namespace telvo::platform
