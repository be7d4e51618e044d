// The genes of the genetic algorithm: their value ranges, their typed access to a chromosome and
// the list that lays them end to end.

#include <cmath>
#include <limits>
#include <stdexcept>

#include <fmt/format.h>

#include "core/NumberFormat.h"
#include "core/TextHelpers.h"
#include "optimisation/GeneticAlgorithm.h"

namespace telvo {

namespace {

// The number of binary digits of N (0 for 0).
int32_t BinaryDigits(std::size_t N) {
  // Counts the digits of N itself, so 3 gives 2 but 4 gives 3.
  int32_t D = 0;
  for (; N > 0; N >>= 1) ++D;
  return D;
}

// Every typed access sets the chromosome's sign flag first; it stays as the access left it.
void UseSignFlag(TVxEncodedBits& Bits, bool Value) { Bits.PreserveSignBit = Value; }

}  // namespace

// Derives the limits from width, type and sign flag, replacing limits set by hand; those must
// therefore be set after the other three. An 8-bit number runs from 0 to 255, or from -128 to 127
// with a sign bit. Types without a case keep the limits they have.
void TVxGAGene::RecomputeRange() {
  const int32_t L = FPreserveSignBit ? FSize - 1 : FSize;
  switch (FGeneType) {
    case TGeneType::gtInteger:
    case TGeneType::gtFloat:
      FMinValue = FPreserveSignBit ? -std::ldexp(1.0, L) : 0;
      FMaxValue = std::ldexp(1.0, L) - 1;
      break;
    case TGeneType::gtEnumeration:
      FMinValue = 0;
      FMaxValue = static_cast<double>(FEnumerations.size()) - 1;
      break;
    default:
      break;
  }
}

void TVxGAGene::SetSize(int32_t Value) {
  // An unchanged size returns early and so leaves limits set by hand alone.
  if (Value == FSize) return;
  FSize = Value;
  SizeChanged();
}

void TVxGAGene::SizeChanged() {
  RecomputeRange();
  // The new width shifts the genes behind this one, so the list has to recompute their offsets.
  if (FCollection) FCollection->GeneSizeChanged(Index());
}

// The width is not touched here. Texts given before the type is gtEnumeration do not size the
// field, so the type should be set first.
void TVxGAGene::SetGeneType(TGeneType Value) {
  if (Value == FGeneType) return;
  FGeneType = Value;
  RecomputeRange();
}

void TVxGAGene::SetPreserveSignBit(bool Value) {
  if (Value == FPreserveSignBit) return;
  FPreserveSignBit = Value;
  RecomputeRange();
}

void TVxGAGene::SetEnumerations(const std::vector<std::string>& Value) {
  FEnumerations = Value;
  EnumerationsChanged();
}

void TVxGAGene::AddEnumeration(const std::string& Text) {
  FEnumerations.push_back(Text);
  EnumerationsChanged();
}

// The field is as wide as the number of texts needs; the range follows the texts.
void TVxGAGene::EnumerationsChanged() {
  if (FGeneType != TGeneType::gtEnumeration) return;
  const int32_t NewSize = BinaryDigits(FEnumerations.size());
  // Going from 3 texts to 4 widens the field from 2 bits to 3 and moves the later genes; going
  // from 4 to 5 keeps 3 bits and changes only the range.
  if (NewSize != FSize) {
    FSize = NewSize;
    SizeChanged();
  } else {
    RecomputeRange();
  }
}

// May move the minimum as well, so a caller who wants both limits sets the maximum first. On an
// unsigned 8-bit integer gene with range 0 to 255, a maximum of 100 and then a minimum of 10
// leaves 10 to 100.
void TVxGAGene::SetMaxValue(double Value) {
  if (Value == FMaxValue) return;
  FMaxValue = Value;
  const double Span = std::ldexp(1.0, FSize);
  if (FGeneType == TGeneType::gtInteger || FGeneType == TGeneType::gtFloat) {
    if (!(FMaxValue - FMinValue >= 2 * Span)) FMinValue = FMaxValue - Span;
  } else if (FGeneType == TGeneType::gtEnumeration) {
    const auto Texts = static_cast<double>(FEnumerations.size());
    if (!(FMaxValue - FMinValue > Texts)) FMinValue = FMaxValue - Texts;
  }
  // Without a sign bit the field cannot hold a negative number, so a minimum moved below 0 above
  // is raised to 0.
  if (FGeneType != TGeneType::gtBoolean && !FPreserveSignBit && FMinValue < 0) FMinValue = 0;
}

void TVxGAGene::SetMinValue(double Value) {
  if (Value == FMinValue) return;
  FMinValue = Value;
  const double Span = std::ldexp(1.0, FSize);
  if (FGeneType == TGeneType::gtInteger || FGeneType == TGeneType::gtFloat) {
    // Keeps the limits in order and no further apart than the width can count: a signed 8-bit gene
    // given the minimum -200 gets the maximum -200 + 256 - 1 = 55.
    if (FMaxValue - FMinValue > Span - 1 || FMinValue > FMaxValue) FMaxValue = FMinValue + Span - 1;
  } else if (FGeneType == TGeneType::gtEnumeration) {
    FMaxValue = FMinValue + static_cast<double>(FEnumerations.size()) - 1;
  }
}

int32_t TVxGAGene::Index() const { return FCollection ? FCollection->IndexOf(*this) : -1; }

// Copies the fields directly, since the setters would recompute the range and lose the limits of
// Source. The gene keeps its own list and offset, and the list hears of it once, after all fields
// are in place.
void TVxGAGene::Assign(const TVxGAGene& Source) {
  if (&Source == this) return;
  FGeneType = Source.FGeneType;
  FName = Source.FName;
  const bool SizeDiffers = FSize != Source.FSize;
  FSize = Source.FSize;
  if (FGeneType == TGeneType::gtEnumeration) FEnumerations = Source.FEnumerations;
  else FEnumerations.clear();
  FMaxValue = Source.FMaxValue;
  FMinValue = Source.FMinValue;
  FPreserveSignBit = Source.FPreserveSignBit;
  if (SizeDiffers && FCollection) FCollection->GeneSizeChanged(Index());
}

TVxEncodedBits& TVxGAGene::IndividualBits(int32_t Index) const {
  // Reaches the individual through list and engine, so a gene outside a list, or in a list without
  // an owner, throws.
  TVxCustomGeneticAlgorithm* Engine = FCollection ? FCollection->Owner() : nullptr;
  if (!Engine) throw EGAException("The gene belongs to no genetic algorithm");
  return Engine->Population().Items(Index).Bits();
}

// Below the range, or not a number, gives the minimum; above it the maximum. Integer types
// round the bounds to the nearest integer, halves to even.
double TVxGAGene::Clamp(double V, bool Integral) const {
  auto Bound = [Integral](double B) { return Integral ? std::nearbyint(B) : B; };
  // NaN needs its own test, as it compares false with both limits and would otherwise be returned
  // unchanged.
  if (std::isnan(V) || V < FMinValue) return Bound(FMinValue);
  if (V > FMaxValue) return Bound(FMaxValue);
  return V;
}

bool TVxGAGene::GeneAsBoolean(TVxEncodedBits& Bits, int32_t AtOffset) const {
  // A Boolean field has no sign bit: with the flag set, a one-bit field would lose its value.
  UseSignFlag(Bits, false);
  return Bits.GetAsBoolean(AtOffset, FSize);
}

// Reading does not clamp: an unsigned 8-bit gene limited to 100 still returns 255 when all its
// bits are set.
int32_t TVxGAGene::GeneAsInteger(TVxEncodedBits& Bits, int32_t AtOffset) const {
  UseSignFlag(Bits, FPreserveSignBit);
  return Bits.GetAsInteger(AtOffset, FSize);
}

int64_t TVxGAGene::GeneAsInt64(TVxEncodedBits& Bits, int32_t AtOffset) const {
  UseSignFlag(Bits, FPreserveSignBit);
  return Bits.GetAsInt64(AtOffset, FSize);
}

float TVxGAGene::GeneAsFloat(TVxEncodedBits& Bits, int32_t AtOffset) const {
  UseSignFlag(Bits, FPreserveSignBit);
  return Bits.GetAsFloat(AtOffset, FSize);
}

double TVxGAGene::GeneAsDouble(TVxEncodedBits& Bits, int32_t AtOffset) const {
  UseSignFlag(Bits, FPreserveSignBit);
  return Bits.GetAsDouble(AtOffset, FSize);
}

std::string TVxGAGene::GeneAsEnumeration(TVxEncodedBits& Bits, int32_t AtOffset) const {
  UseSignFlag(Bits, FPreserveSignBit);
  const int32_t N = Bits.GetAsInteger(AtOffset, FSize);
  // The width comes from the number of texts, so some codes have no text: 4 texts take 3 bits, and
  // codes 4 to 7 end here. The sign is tested before the cast to an unsigned type.
  if (FEnumerations.empty() || N < 0 || static_cast<std::size_t>(N) >= FEnumerations.size())
    throw EGAException("No enumerated value found in chromosome");
  return FEnumerations[static_cast<std::size_t>(N)];
}

void TVxGAGene::SetGeneAsBoolean(TVxEncodedBits& Bits, int32_t AtOffset, bool Value) const {
  UseSignFlag(Bits, false);
  Bits.SetAsBoolean(AtOffset, FSize, Value);
}

void TVxGAGene::SetGeneAsDouble(TVxEncodedBits& Bits, int32_t AtOffset, double Value) const {
  UseSignFlag(Bits, FPreserveSignBit);
  Bits.SetAsDouble(AtOffset, FSize, Clamp(Value, false));
}

void TVxGAGene::SetGeneAsFloat(TVxEncodedBits& Bits, int32_t AtOffset, float Value) const {
  UseSignFlag(Bits, FPreserveSignBit);
  Bits.SetAsFloat(AtOffset, FSize, static_cast<float>(Clamp(Value, false)));
}

void TVxGAGene::SetGeneAsInt64(TVxEncodedBits& Bits, int32_t AtOffset, int64_t Value) const {
  UseSignFlag(Bits, FPreserveSignBit);
  const double C = Clamp(static_cast<double>(Value), true);
  // Within the range the value is written exactly, not through a double.
  const int64_t V = C == static_cast<double>(Value) ? Value : static_cast<int64_t>(C);
  Bits.SetAsInt64(AtOffset, FSize, V);
}

void TVxGAGene::SetGeneAsInteger(TVxEncodedBits& Bits, int32_t AtOffset, int32_t Value) const {
  UseSignFlag(Bits, FPreserveSignBit);
  const double C = Clamp(Value, true);
  const double Lo = std::numeric_limits<int32_t>::min(), Hi = std::numeric_limits<int32_t>::max();
  // The gene's limits may lie outside 32 bits even though Value cannot: a minimum of 3000000000
  // would make Clamp return a number that the cast cannot represent.
  Bits.SetAsInteger(AtOffset, FSize, static_cast<int32_t>(std::clamp(C, Lo, Hi)));
}

void TVxGAGene::SetGeneAsEnumeration(TVxEncodedBits& Bits, int32_t AtOffset, const std::string& Value) const {
  const std::string Key = AsciiLowerCase(Value);
  for (std::size_t i = 0; i < FEnumerations.size(); ++i) {
    // Case is ignored for ASCII letters and the first match wins, so of "Red" and "red" the
    // earlier is stored. If nothing matches, the exception leaves bits and sign flag untouched.
    if (AsciiLowerCase(FEnumerations[i]) != Key) continue;
    UseSignFlag(Bits, false);
    Bits.SetAsInteger(AtOffset, FSize, static_cast<int32_t>(i));
    return;
  }
  throw EGAException("\"" + Value + "\" is not a valid enumerated value");
}

std::string TVxGAGene::AsString(TVxEncodedBits& Bits) const {
  switch (FGeneType) {
    case TGeneType::gtBoolean:
      return GeneAsBoolean(Bits) ? "True" : "False";
    case TGeneType::gtInteger:
      return std::to_string(GeneAsInteger(Bits));
    case TGeneType::gtFloat: {
      // General decimal form of the single-precision value, in the program's number format.
      std::string S = fmt::format("{:.15G}", static_cast<double>(GeneAsFloat(Bits)));
      // Fifteen digits show the widened float, so a stored 0.1 appears as 0.100000001490116, with
      // the point replaced by the program's separator.
      for (char& C : S)
        if (C == '.') C = DecimalSeparator();
      return S;
    }
    case TGeneType::gtEnumeration:
      return GeneAsEnumeration(Bits);
    default:
      return Bits.GetAsBitString(FOffset, FSize);
  }
}

TVxGAGene& TVxGAGenes::Items(int32_t Index) const {
  if (Index < 0 || Index >= Count())
    throw std::out_of_range("gene index " + std::to_string(Index) + " out of range");
  return *FItems[static_cast<std::size_t>(Index)];
}

TVxGAGene& TVxGAGenes::Add() { return Insert(Count()); }

// Index may equal Count, which appends. The list holds pointers, so references to other genes stay
// valid when it grows.
TVxGAGene& TVxGAGenes::Insert(int32_t Index) {
  if (Index < 0 || Index > Count()) throw std::out_of_range("gene index " + std::to_string(Index));
  auto It = FItems.insert(FItems.begin() + Index, std::make_unique<TVxGAGene>(this));
  // FIDs runs parallel to FItems, and FindItemID relies on equal positions, so both lists must
  // change together.
  FIDs.insert(FIDs.begin() + Index, FNextID++);
  TVxGAGene& G = **It;
  // Offsets are brought up to date before the owner is told, so that it sees the new layout.
  Reoffset(0);
  if (FOwner) FOwner->GenesNotify(G, true);
  return G;
}

void TVxGAGenes::Delete(int32_t Index) {
  TVxGAGene& G = Items(Index);
  // The owner is told while the gene still exists and has its index; the erase below destroys it,
  // and references to it end there.
  if (FOwner) FOwner->GenesNotify(G, false);
  FItems.erase(FItems.begin() + Index);
  FIDs.erase(FIDs.begin() + Index);
  Reoffset(0);
}

void TVxGAGenes::Clear() {
  BeginUpdate();
  while (Count() > 0) Delete(Count() - 1);
  EndUpdate();
}

int32_t TVxGAGenes::IndexOf(const TVxGAGene& Gene) const {
  for (std::size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i].get() == &Gene) return static_cast<int32_t>(i);
  return -1;
}

TVxGAGene* TVxGAGenes::FindItemID(int32_t ID) const {
  for (std::size_t i = 0; i < FIDs.size(); ++i)
    if (FIDs[i] == ID) return FItems[i].get();
  return nullptr;
}

void TVxGAGenes::Assign(const TVxGAGenes& Source) {
  if (&Source == this) return;
  BeginUpdate();
  Clear();
  // The new genes get IDs from this list, not those of Source. Clear's own update pair is nested
  // in this one, so Changed waits for the last EndUpdate.
  for (const auto& G : Source.FItems) Add().Assign(*G);
  EndUpdate();
}

void TVxGAGenes::EndUpdate() {
  // Only the outermost EndUpdate reports the change, so each BeginUpdate needs its matching call.
  if (--FUpdateCount == 0) Changed();
}

void TVxGAGenes::Changed() {
  Reoffset(0);
  if (FOwner) FOwner->GenesUpdate(nullptr);
}

int32_t TVxGAGenes::Size() const {
  if (FItems.empty()) return 0;
  // Correct only while the offsets are current: widths 8, 3 and 16 give offsets 0, 8 and 11 and a
  // size of 27.
  return FItems.back()->FOffset + FItems.back()->FSize;
}

void TVxGAGenes::Reoffset(int32_t From) {
  if (!FItems.empty()) FItems[0]->FOffset = 0;
  // Each offset builds on the one before it, so those ahead of From must already be right.
  for (std::size_t i = static_cast<std::size_t>(std::max(From, 1)); i < FItems.size(); ++i)
    FItems[i]->FOffset = FItems[i - 1]->FOffset + FItems[i - 1]->FSize;
}

void TVxGAGenes::GeneSizeChanged(int32_t Index) {
  // The resized gene keeps its own offset, so the work starts at the next one; the owner is told
  // once the offsets fit again.
  Reoffset(Index + 1);
  if (FOwner) FOwner->GenesSizeChanged();
}

}  // namespace telvo
