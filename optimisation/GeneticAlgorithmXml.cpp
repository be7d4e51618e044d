// The genetic algorithm's settings, genes and population as one XML document, root
// "GeneticAlgorithm". Reals are written from single precision; the value elements of each
// chromosome are for people and other tools and are not read back.

#include <array>
#include <cstring>
#include <fstream>
#include <string_view>

#include <pugixml.hpp>

#include "optimisation/GeneticAlgorithm.h"

namespace telvo {

namespace {

// A name's position in each of these three tables is the numeric value of its enumerator: NameOf
// indexes with the enum value and ValueOf casts the index back. "fmMaximize" stands at index 1, so
// it loads as the enumerator with value 1. The order must follow the enum declarations, and a
// changed spelling makes files that hold the earlier one unreadable.
constexpr std::array<const char*, 2> FitnessMethodNames = {"fmMinimize", "fmMaximize"};
constexpr std::array<const char*, 5> CrossoverMethodNames = {"cmGeneBoundary", "cmBitBoundary", "cmByteBoundary",
                                                             "cmWordBoundary", "cmLongwordBoundary"};
constexpr std::array<const char*, 6> SelectionMethodNames = {
    "smRoulette", "smRandom", "smTournament", "smStochasticTournament", "smElitist", "smCustom"};

template <typename E, std::size_t N>
const char* NameOf(E Value, const std::array<const char*, N>& Names) {
  // The index is not checked, so Value must lie below N. A new enumerator needs its name in the
  // table before it can be saved.
  return Names[static_cast<std::size_t>(Value)];
}

// An unknown name stops the load with an error that names it.
template <typename E, std::size_t N>
E ValueOf(const std::string& Text, const std::array<const char*, N>& Names, const char* Element) {
  // The match is exact, including case: "fmmaximize" is refused.
  for (std::size_t i = 0; i < N; ++i)
    if (Text == Names[i]) return static_cast<E>(i);
  throw EGAException(std::string("Genetic algorithm settings: \"") + Text + "\" is no value of " + Element);
}

void Write(pugi::xml_node& Parent, const char* Name, const std::string& Value) {
  Parent.append_child(Name).text().set(Value.c_str());
}
void WriteReal(pugi::xml_node& Parent, const char* Name, double Value) {
  // ToReal narrows to float as well, so a setting read back equals the one written, though not
  // always the double in memory: 0.1 comes back as the float nearest to 0.1.
  Parent.append_child(Name).text().set(static_cast<float>(Value));
}
void WriteInt(pugi::xml_node& Parent, const char* Name, long long Value) {
  Parent.append_child(Name).text().set(Value);
}
void WriteBool(pugi::xml_node& Parent, const char* Name, bool Value) { Parent.append_child(Name).text().set(Value); }

// A required value: missing or empty stops the load.
std::string Required(const pugi::xml_node& Parent, const char* Name) {
  const pugi::xml_node N = Parent.child(Name);
  // For a missing child pugixml returns an empty string, not null, so *Text can be read whether or
  // not N exists.
  const char* Text = N.text().get();
  if (!N || *Text == '\0')
    throw EGAException(std::string("Genetic algorithm settings: ") + Parent.name() + "/" + Name +
                       " is missing or empty");
  return Text;
}
pugi::xml_node RequiredNode(const pugi::xml_node& Parent, const char* Name) {
  const pugi::xml_node N = Parent.child(Name);
  // Presence is enough here, unlike in Required: an empty Chromosomes element passes and gives a
  // population with no individuals.
  if (!N) throw EGAException(std::string("Genetic algorithm settings: ") + Parent.name() + "/" + Name + " is missing");
  return N;
}

double ToReal(const std::string& Text, const char* Name) {
  try {
    std::size_t End = 0;
    const double V = std::stod(Text, &End);
    // stod stops quietly at the first character it cannot use, so End must reach the end of the
    // text. "1.5x" gives End 3 against a size of 4 and is refused. What stod throws for unusable
    // or out-of-range text is swallowed below, so these cases all end in the same message naming
    // the element.
    if (End == Text.size()) return static_cast<float>(V);
  } catch (const std::exception&) {
  }
  throw EGAException(std::string("Genetic algorithm settings: ") + Name + " \"" + Text + "\" is not a number");
}
long long ToInt(const std::string& Text, const char* Name) {
  try {
    std::size_t End = 0;
    const long long V = std::stoll(Text, &End);
    // The same full-length test as in ToReal: "12.0" stops at End 2 of 4, so a whole number
    // written as a real is not accepted.
    if (End == Text.size()) return V;
  } catch (const std::exception&) {
  }
  throw EGAException(std::string("Genetic algorithm settings: ") + Name + " \"" + Text + "\" is not an integer");
}
bool ToBool(const std::string& Text, const char* Name) {
  // Just these four spellings count; "True" or "yes" stops the load. pugixml writes a bool as
  // "true" or "false", so WriteBool's output is covered.
  if (Text == "true" || Text == "1") return true;
  if (Text == "false" || Text == "0") return false;
  throw EGAException(std::string("Genetic algorithm settings: ") + Name + " \"" + Text + "\" is not a Boolean");
}

double ReadReal(const pugi::xml_node& Parent, const char* Name) { return ToReal(Required(Parent, Name), Name); }
long long ReadInt(const pugi::xml_node& Parent, const char* Name) { return ToInt(Required(Parent, Name), Name); }
bool ReadBool(const pugi::xml_node& Parent, const char* Name) { return ToBool(Required(Parent, Name), Name); }

// Optional values read as 0, false or empty when missing.
double OptionalReal(const pugi::xml_node& Parent, const char* Name) {
  // The default covers a missing element only. One that is present but empty or malformed still
  // goes through ReadReal and stops the load.
  return Parent.child(Name) ? ReadReal(Parent, Name) : 0.0;
}
bool OptionalBool(const pugi::xml_node& Parent, const char* Name) {
  return Parent.child(Name) ? ReadBool(Parent, Name) : false;
}

// These names must stay the same as those TVxGAGenes::LoadFromXML compares with. A null result
// tells the caller that the type has no form in the file.
const char* GeneElement(TGeneType T) {
  switch (T) {
    case TGeneType::gtBoolean:
      return "BooleanGene";
    case TGeneType::gtInteger:
      return "IntegerGene";
    case TGeneType::gtFloat:
      return "FloatGene";
    case TGeneType::gtEnumeration:
      return "EnumerationGene";
    default:
      return nullptr;
  }
}

}  // namespace

void TVxGAGenes::SaveToXML(pugi::xml_node& GenoType) const {
  for (const auto& G : FItems) {
    const char* Element = GeneElement(G->GeneType());
    // A gene of any other type is left out of the document, so a load does not recreate it.
    if (!Element) continue;
    pugi::xml_node E = GenoType.append_child(Element);
    Write(E, "Name", G->DisplayName());
    WriteInt(E, "Size", G->Size());
    // A Boolean gene has no range, sign bit or enumeration in the file; LoadFromXML stops at the
    // same point for it.
    if (G->GeneType() == TGeneType::gtBoolean) continue;
    WriteReal(E, "MinValue", G->MinValue());
    WriteReal(E, "MaxValue", G->MaxValue());
    WriteBool(E, "PreserveSignBit", G->PreserveSignBit());
    if (G->GeneType() == TGeneType::gtEnumeration)
      for (const std::string& T : G->Enumerations()) Write(E, "Enumeration", T);
  }
  int32_t Total = Size();
  // Without genes the sum is 0, yet the engine may work on plain bit strings of a set length. Its
  // GeneSize is stored instead, so that LoadFromXML can hand the length back through SetGeneSize.
  if (Total == 0 && FOwner) Total = FOwner->GeneSize();
  GenoType.append_attribute("Size").set_value(Total);
}

void TVxGAGenes::LoadFromXML(const pugi::xml_node& GenoType) {
  // A missing Size attribute counts as 0. This is the total on GenoType, not the Size element
  // inside each gene.
  if (FOwner) FOwner->SetGeneSize(GenoType.attribute("Size").as_int(0));
  // Pairs BeginUpdate with EndUpdate on every way out, including the exceptions thrown in the loop
  // below. Copying is deleted because a second object would call EndUpdate once more than
  // BeginUpdate.
  struct TBlock {
    TVxGAGenes& G;
    explicit TBlock(TVxGAGenes& AG) : G(AG) { G.BeginUpdate(); }
    ~TBlock() { G.EndUpdate(); }
    TBlock(const TBlock&) = delete;
    TBlock& operator=(const TBlock&) = delete;
  } Block(*this);
  Clear();
  for (const pugi::xml_node E : GenoType.children()) {
    // Text and other non-element nodes are passed over, whereas an element with an unknown name is
    // an error.
    if (E.type() != pugi::node_element) continue;
    const std::string_view Kind = E.name();
    TGeneType Type;
    if (Kind == "BooleanGene") Type = TGeneType::gtBoolean;
    else if (Kind == "IntegerGene") Type = TGeneType::gtInteger;
    else if (Kind == "FloatGene") Type = TGeneType::gtFloat;
    else if (Kind == "EnumerationGene") Type = TGeneType::gtEnumeration;
    else throw EGAException("Genetic algorithm settings: unknown gene element " + std::string(Kind));
    TVxGAGene& G = Add();
    G.SetName(E.child("Name").text().get());
    G.SetGeneType(Type);
    if (Type == TGeneType::gtEnumeration) {
      std::vector<std::string> Texts;
      for (const pugi::xml_node T : E.children("Enumeration")) Texts.emplace_back(T.text().get());
      G.SetEnumerations(Texts);
    }
    // Size is required for every gene type, Boolean included. It is applied after the type and the
    // enumeration texts, so the stored number is the last word on the size.
    G.SetSize(static_cast<int32_t>(ReadInt(E, "Size")));
    if (Type == TGeneType::gtBoolean) continue;
    G.SetPreserveSignBit(OptionalBool(E, "PreserveSignBit"));
    // A missing bound reads as 0, so a gene with neither element gets the range 0 to 0.
    G.SetRangeAsStored(OptionalReal(E, "MinValue"), OptionalReal(E, "MaxValue"));
  }
}

void TVxGAGenes::SaveToXML(pugi::xml_node& Genes, const TVxGAIndividual& Individual) const {
  // The gene readers set the sign flag of the bits they read: read a copy.
  TVxEncodedBits Bits = Individual.Bits();
  // The element names tell only the type, so a reader must match values to genes by position,
  // which follows the order of the genes in GenoType.
  for (const auto& G : FItems) {
    switch (G->GeneType()) {
      case TGeneType::gtBoolean:
        WriteBool(Genes, "BooleanGeneValue", G->GeneAsBoolean(Bits));
        break;
      case TGeneType::gtInteger:
        WriteInt(Genes, "IntegerGeneValue", G->GeneAsInteger(Bits));
        break;
      case TGeneType::gtFloat:
        WriteReal(Genes, "FloatGeneValue", G->GeneAsFloat(Bits));
        break;
      case TGeneType::gtEnumeration:
        Write(Genes, "EnumerationGeneValue", G->GeneAsEnumeration(Bits));
        break;
      default:
        break;
    }
  }
}

void TVxGAIndividual::SaveToXML(pugi::xml_node& Chromosome) const {
  Write(Chromosome, "Name", DisplayName());
  pugi::xml_node Genes = Chromosome.append_child("Genes");
  Write(Genes, "Bits", FBits->ToBitString());
  // Decoding the bits needs the engine's genes. An individual outside a population, or in one
  // without an owner, is written with its name and bits alone.
  TVxCustomGeneticAlgorithm* Engine = FCollection ? FCollection->Owner() : nullptr;
  if (Engine) Engine->Genes().SaveToXML(Genes, *this);
}

void TVxGAIndividual::LoadFromXML(const pugi::xml_node& Chromosome) {
  Name = Chromosome.child("Name").text().get();
  const pugi::xml_node Genes = RequiredNode(Chromosome, "Genes");
  // The count is the individual's present size, not the length of the text, so the individual must
  // have its right size before this call. A missing Bits element is not refused here but passed on
  // as an empty string.
  FBits->SetAsBitString(0, FBits->Size(), Genes.child("Bits").text().get());
}

void TVxGAPopulation::SaveToXML(pugi::xml_node& Chromosomes) const {
  for (const auto& I : FItems) {
    pugi::xml_node C = Chromosomes.append_child("Chromosome");
    I->SaveToXML(C);
  }
}

void TVxGAPopulation::LoadFromXML(const pugi::xml_node& Chromosomes) {
  BeginUpdate();
  try {
    // Clear and the loop stand inside the try so that EndUpdate also runs when a chromosome fails
    // to load. The previous individuals are gone by then; nothing here brings them back. Elements
    // other than Chromosome are ignored, unlike unknown elements among the genes.
    Clear();
    for (const pugi::xml_node C : Chromosomes.children("Chromosome")) Add().LoadFromXML(C);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// Element names here must agree with those in LoadFromXML. Their order is free, since the settings
// are looked up by name when read.
void TVxCustomGeneticAlgorithm::SaveToXML(pugi::xml_node& Root) {
  WriteReal(Root, "DiversityLimit", FDiversityLimit);
  WriteReal(Root, "FitnessCutoff", FitnessCutoff);
  Write(Root, "FitnessMethod", NameOf(FitnessMethod, FitnessMethodNames));
  WriteInt(Root, "Generation", Generation);
  WriteBool(Root, "UseDiversityLimit", UseDiversityLimit);
  WriteBool(Root, "UseFitnessCutoff", UseFitnessCutoff);
  pugi::xml_node R = Root.append_child("Reproduction");
  Write(R, "CrossoverMethod", NameOf(CrossoverMethod, CrossoverMethodNames));
  WriteReal(R, "CrossoverProbability", FCrossoverProbability);
  WriteReal(R, "InversionProbability", FInversionProbability);
  WriteReal(R, "MutationProbability", FMutationProbability);
  pugi::xml_node S = R.append_child("SelectionMethod");
  Write(S, "Method", NameOf(FSelectionMethod, SelectionMethodNames));
  WriteReal(S, "ElitistPercent", FElitistPct);
  WriteInt(S, "TournamentField", FTournamentField);
  pugi::xml_node Domain = Root.append_child("Domain");
  SaveDomainToXML(Domain);
}

void TVxCustomGeneticAlgorithm::SaveDomainToXML(pugi::xml_node& Domain) {
  pugi::xml_node GenoType = Domain.append_child("GenoType");
  FGenes->SaveToXML(GenoType);
  pugi::xml_node Chromosomes = Domain.append_child("Chromosomes");
  FPopulation->SaveToXML(Chromosomes);
}

// Each setting is stored as soon as it is read. An exception therefore leaves the earlier ones
// changed and the later ones, with the genes and population, as they were.
void TVxCustomGeneticAlgorithm::LoadFromXML(const pugi::xml_node& Root) {
  SetDiversityLimit(ReadReal(Root, "DiversityLimit"));
  FitnessCutoff = ReadReal(Root, "FitnessCutoff");
  FitnessMethod = ValueOf<TGAFitnessMethod>(Required(Root, "FitnessMethod"), FitnessMethodNames, "FitnessMethod");
  Generation = static_cast<int32_t>(ReadInt(Root, "Generation"));
  UseDiversityLimit = ReadBool(Root, "UseDiversityLimit");
  UseFitnessCutoff = ReadBool(Root, "UseFitnessCutoff");
  const pugi::xml_node R = RequiredNode(Root, "Reproduction");
  CrossoverMethod =
      ValueOf<TGACrossoverMethod>(Required(R, "CrossoverMethod"), CrossoverMethodNames, "CrossoverMethod");
  SetCrossoverProbability(ReadReal(R, "CrossoverProbability"));
  SetInversionProbability(ReadReal(R, "InversionProbability"));
  SetMutationProbability(ReadReal(R, "MutationProbability"));
  const pugi::xml_node S = RequiredNode(R, "SelectionMethod");
  SetSelectionMethod(ValueOf<TGASelectionMethod>(Required(S, "Method"), SelectionMethodNames, "Method"));
  SetElitistPct(ReadReal(S, "ElitistPercent"));
  const long long Field = ReadInt(S, "TournamentField");
  // A field of 1 or less is skipped without an error: with 5 in force and 1 in the file, 5 stays.
  // The element itself must still be present and hold an integer.
  if (Field > 1) FTournamentField = static_cast<int32_t>(Field);
  LoadDomainFromXML(RequiredNode(Root, "Domain"));
}

void TVxCustomGeneticAlgorithm::LoadDomainFromXML(const pugi::xml_node& Domain) {
  // Genes come before chromosomes whatever their order in the document, because loading them sets
  // the engine's gene size, and an individual's bits are read up to its current size.
  FGenes->LoadFromXML(RequiredNode(Domain, "GenoType"));
  FPopulation->LoadFromXML(RequiredNode(Domain, "Chromosomes"));
}

void TVxCustomGeneticAlgorithm::SaveToStream(std::ostream& Stream) {
  pugi::xml_document Doc;
  pugi::xml_node Decl = Doc.append_child(pugi::node_declaration);
  Decl.append_attribute("version").set_value("1.0");
  pugi::xml_node Root = Doc.append_child("GeneticAlgorithm");
  SaveToXML(Root);
  // The declaration appended above is written as an ordinary node. The flag only keeps pugixml
  // from adding a default one of its own.
  Doc.save(Stream, "  ", pugi::format_default | pugi::format_no_declaration);
  // save returns nothing, so a failed write shows only in the state of the stream.
  if (!Stream) throw EWriteError("Genetic algorithm settings: the document could not be written");
}

void TVxCustomGeneticAlgorithm::SaveToFile(const std::string& FileName) {
  std::ofstream F(FileName, std::ios::binary | std::ios::trunc);
  if (!F) throw EWriteError("Cannot create \"" + FileName + "\": " + std::strerror(errno));
  SaveToStream(F);
  // Closing flushes what is still buffered, so a full disk may show up only now, after
  // SaveToStream has passed its own check. Left to the destructor, that failure would go
  // unnoticed.
  F.close();
  if (!F) throw EWriteError("Cannot write \"" + FileName + "\"");
}

namespace {

// Where is put straight after "settings" in the message, so it is either empty or starts with a
// space. The parse result is tested first because a failed parse can leave a partial tree in Doc.
// Errors here are EReadError; bad values inside a well-formed document raise EGAException.
pugi::xml_node RootOf(const pugi::xml_document& Doc, const pugi::xml_parse_result& Result, const std::string& Where) {
  if (!Result)
    throw EReadError("Genetic algorithm settings" + Where + ": " + Result.description() + " at offset " +
                     std::to_string(Result.offset));
  const pugi::xml_node Root = Doc.child("GeneticAlgorithm");
  if (!Root) throw EReadError("Genetic algorithm settings" + Where + ": no GeneticAlgorithm element");
  return Root;
}

}  // namespace

void TVxCustomGeneticAlgorithm::LoadFromStream(std::istream& Stream) {
  pugi::xml_document Doc;
  const pugi::xml_parse_result Result = Doc.load(Stream);
  // The nodes are handles into Doc, which must outlive the whole LoadFromXML call.
  LoadFromXML(RootOf(Doc, Result, ""));
}

void TVxCustomGeneticAlgorithm::LoadFromFile(const std::string& FileName) {
  pugi::xml_document Doc;
  std::ifstream F(FileName, std::ios::binary);
  if (!F) throw EReadError("Cannot open \"" + FileName + "\": " + std::strerror(errno));
  const pugi::xml_parse_result Result = Doc.load(F);
  LoadFromXML(RootOf(Doc, Result, " in \"" + FileName + "\""));
}

}  // namespace telvo
