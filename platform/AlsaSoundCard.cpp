// The sound card's hardware formats and mixers through alsa-lib.

#include <alsa/asoundlib.h>

#include <cmath>
#include <utility>

#include "platform/QuietStderr.h"
#include "platform/SoundCard.h"

namespace telvo::platform {

namespace {

// Owns an already loaded ALSA mixer handle. The Element number taken by the other methods is a
// position in FElems, which is also the position in the list from Elements(), so both must keep
// the same order.
class TAlsaMixer final : public TMixerBackend {
 public:
  explicit TAlsaMixer(snd_mixer_t* Mixer) : FMixer(Mixer) {
    // Inactive elements are left out here, once, so positions stay fixed for the object's
    // lifetime.
    for (snd_mixer_elem_t* E = snd_mixer_first_elem(FMixer); E; E = snd_mixer_elem_next(E))
      if (snd_mixer_selem_is_active(E)) FElems.push_back(E);
  }
  // Closing the handle also frees its elements, so the pointers in FElems end with it.
  ~TAlsaMixer() override { snd_mixer_close(FMixer); }
  // A copy would close the same handle a second time.
  TAlsaMixer(const TAlsaMixer&) = delete;
  TAlsaMixer& operator=(const TAlsaMixer&) = delete;

  std::vector<TMixerElement> Elements() override {
    std::vector<TMixerElement> List;
    for (snd_mixer_elem_t* E : FElems) {
      TMixerElement M;
      M.Name = snd_mixer_selem_get_name(E);
      M.Index = snd_mixer_selem_get_index(E);
      long Lo = 0, Hi = 0;
      TMixerSide& P = M.Playback;
      P.HasVolume = snd_mixer_selem_has_playback_volume(E) != 0;
      P.HasSwitch = snd_mixer_selem_has_playback_switch(E) != 0;
      // The dB range counts only if the raw range was read and the top lies above the bottom;
      // otherwise HasDb keeps its default. ALSA gives hundredths of a dB, so -6400 becomes -64.0.
      if (P.HasVolume && snd_mixer_selem_get_playback_volume_range(E, &P.MinRaw, &P.MaxRaw) == 0 &&
          snd_mixer_selem_get_playback_dB_range(E, &Lo, &Hi) == 0 && Hi > Lo) {
        P.HasDb = true;
        P.MinDb = Lo / 100.0;
        P.MaxDb = Hi / 100.0;
      }
      TMixerSide& C = M.Capture;
      C.HasVolume = snd_mixer_selem_has_capture_volume(E) != 0;
      C.HasSwitch = snd_mixer_selem_has_capture_switch(E) != 0;
      if (C.HasVolume && snd_mixer_selem_get_capture_volume_range(E, &C.MinRaw, &C.MaxRaw) == 0 &&
          snd_mixer_selem_get_capture_dB_range(E, &Lo, &Hi) == 0 && Hi > Lo) {
        C.HasDb = true;
        C.MinDb = Lo / 100.0;
        C.MaxDb = Hi / 100.0;
      }
      List.push_back(std::move(M));
    }
    return List;
  }

  double Db(int Element, bool Output) override {
    long V = 0;
    // A number outside the list, including a negative one that turns huge in the cast, makes at()
    // throw std::out_of_range.
    snd_mixer_elem_t* E = FElems.at(static_cast<std::size_t>(Element));
    // The front left channel stands for the whole element. A failed read gives 0.0, which looks
    // the same as a real 0 dB.
    const int R = Output ? snd_mixer_selem_get_playback_dB(E, SND_MIXER_SCHN_FRONT_LEFT, &V)
                         : snd_mixer_selem_get_capture_dB(E, SND_MIXER_SCHN_FRONT_LEFT, &V);
    return R == 0 ? V / 100.0 : 0.0;
  }

  // Only converts a raw step to dB; the card's setting is not touched.
  double DbOfRaw(int Element, bool Output, long Raw) override {
    long V = 0;
    snd_mixer_elem_t* E = FElems.at(static_cast<std::size_t>(Element));
    const int R = Output ? snd_mixer_selem_ask_playback_vol_dB(E, Raw, &V)
                         : snd_mixer_selem_ask_capture_vol_dB(E, Raw, &V);
    return R == 0 ? V / 100.0 : 0.0;
  }

  void SetDb(int Element, bool Output, double Db) override {
    snd_mixer_elem_t* E = FElems.at(static_cast<std::size_t>(Element));
    // Back to ALSA's hundredths: -12.5 dB becomes -1250. The level is then set on all channels of
    // the element.
    const long V = std::lround(Db * 100);
    // Rounded down: the card never gets louder than asked.
    if (Output)
      snd_mixer_selem_set_playback_dB_all(E, V, -1);
    else
      snd_mixer_selem_set_capture_dB_all(E, V, -1);
  }

  void Unmute(int Element, bool Output) override {
    snd_mixer_elem_t* E = FElems.at(static_cast<std::size_t>(Element));
    // In ALSA a switch value of 1 means sound passes. Elements without a switch in the asked
    // direction are left alone.
    if (Output && snd_mixer_selem_has_playback_switch(E)) snd_mixer_selem_set_playback_switch_all(E, 1);
    if (!Output && snd_mixer_selem_has_capture_switch(E)) snd_mixer_selem_set_capture_switch_all(E, 1);
  }

  // ALSA keeps mixer values cached, so changes made by other programs show up in Db() only after
  // the pending events are handled.
  void HandleEvents() override { snd_mixer_handle_events(FMixer); }

 private:
  snd_mixer_t* FMixer;
  std::vector<snd_mixer_elem_t*> FElems;
};

class TAlsaApi final : public TSoundCardApi {
 public:
  std::vector<TAudioSampleFormat> HardwareFormats(const std::string& Pcm, bool Capture) override {
    std::vector<TAudioSampleFormat> Formats;
    if (Pcm.empty()) return Formats;
    const TQuietStderr Quiet;
    snd_pcm_t* H = nullptr;
    // Non-blocking, so a device in use fails at once instead of making the caller wait; the result
    // is then an empty list.
    if (snd_pcm_open(&H, Pcm.c_str(), Capture ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK,
                     SND_PCM_NONBLOCK) < 0)
      return Formats;
    snd_pcm_hw_params_t* P = nullptr;
    if (snd_pcm_hw_params_malloc(&P) == 0) {
      // Starts from every configuration the device offers. Testing a format does not narrow that
      // set, so the formats are checked independently of each other.
      if (snd_pcm_hw_params_any(H, P) >= 0)
        for (const auto& [Alsa, Ours] : {std::pair{SND_PCM_FORMAT_S16_LE, TAudioSampleFormat::Int16},
                                         std::pair{SND_PCM_FORMAT_S24_3LE, TAudioSampleFormat::Int24},
                                         std::pair{SND_PCM_FORMAT_S32_LE, TAudioSampleFormat::Int32},
                                         std::pair{SND_PCM_FORMAT_FLOAT_LE, TAudioSampleFormat::Float32}})
          if (snd_pcm_hw_params_test_format(H, P, Alsa) == 0) Formats.push_back(Ours);
      snd_pcm_hw_params_free(P);
    }
    snd_pcm_close(H);
    return Formats;
  }

  std::unique_ptr<TMixerBackend> OpenMixer(const std::string& Card) override {
    const TQuietStderr Quiet;
    snd_mixer_t* M = nullptr;
    if (snd_mixer_open(&M, 0) < 0) return nullptr;
    // The order matters: attach the card, register the simple element class, then load the
    // elements. Until the load succeeds the handle belongs to this function, which must close it
    // on failure.
    if (snd_mixer_attach(M, Card.c_str()) < 0 || snd_mixer_selem_register(M, nullptr, nullptr) < 0 ||
        snd_mixer_load(M) < 0) {
      snd_mixer_close(M);
      return nullptr;
    }
    return std::make_unique<TAlsaMixer>(M);
  }

  std::vector<double> SampleRates(const std::string& Device, int Channels, TAudioSampleFormat Format,
                                  bool Capture) override {
    // The channel count goes to one direction and the other gets 0: two capture channels become
    // (2, 0). The rates are probed through PortAudio, so Device is matched against PortAudio's
    // device names.
    return SupportedSampleRates(Device, Capture ? Channels : 0, Capture ? 0 : Channels, Format);
  }
};

}  // namespace

std::shared_ptr<TSoundCardApi> AlsaSoundCardApi() { return std::make_shared<TAlsaApi>(); }

}  // namespace telvo::platform
