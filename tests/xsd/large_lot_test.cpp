// A TX2 lot of many RPS written out as XML: the writer's indexes and reused
// paths must place every row where a lot of that one RPS places it, and the
// bytes must stay those the writer has always produced for this lot.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine_support.h"
#include "xsd/zelPsXsdDataset.h"

namespace quorvix {
namespace {

namespace fs = std::filesystem;

constexpr int kLot = 500;
// FNV-1a of the document written for the 500-RPS lot below, taken before the
// writer stopped building a lookup per element, and its size.
constexpr std::uint64_t kLotHash = 0x15b54cb044f993afull;
constexpr std::size_t kLotSize = 766504;

std::string replaceValue(std::string block, const std::string& name, const std::string& value) {
  const std::string key = "\r\n" + name + "=";
  const std::size_t at = block.find(key);
  if (at == std::string::npos) return block;
  const std::size_t from = at + key.size();
  return block.replace(from, block.find("\r\n", from) - from, value);
}

// The fixture's lot with RPS number `from` .. `to` - 1 out of `total`, the
// fixture's two RPS taken in turns (one with two deductions, one with one).
std::string tx2Lot(int total, int from, int to) {
  const std::string fixture = xsdtest::readFile(xsdtest::engineFixture("abrasf-lote.tx2"));
  std::vector<std::string> blocks;
  for (std::size_t at = fixture.find("\r\nRPS\r\n"); at != std::string::npos; at = fixture.find("\r\nRPS\r\n", at + 1))
    blocks.push_back(fixture.substr(at, fixture.find("FIMRPS\r\n", at) + 8 - at));
  std::string out = replaceValue(fixture.substr(0, fixture.find("\r\nRPS\r\n")), "QuantidadeRps", std::to_string(total));
  for (int i = from; i < to; ++i)
    out += replaceValue(replaceValue(blocks[static_cast<std::size_t>(i) % blocks.size()], "NumeroRps",
                                     std::to_string(1000 + i)),
                        "IdInfDeclaracao", "D" + std::to_string(i + 1));
  return out + "FIMLOTE\r\n";
}

std::uint64_t fnv1a(const std::string& bytes) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : bytes) h = (h ^ c) * 0x100000001b3ull;
  return h;
}

class LargeLot : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const fs::path xsd = fs::path(xsdtest::corpusDir()) / "abrasf-2.04/nfse_v2-04.xsd";
    const std::string scratch = testsupport::sharedDir("xsd-engine").string();
    mapping_ = scratch + "/abrasf-large-lot.ini";
    std::ofstream out(mapping_);
    out << "[Config]\nXsdFile=" << fs::relative(xsd, scratch).string()
        << "\nXSDElementName=EnviarLoteRpsEnvio\nXMLHeader=<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n"
        << xsdtest::readFile(xsdtest::engineFixture("abrasf-lote-mapping.ini"));
  }

  static std::string xmlOf(const std::string& tx2) {
    std::unique_ptr<ps::TzelPsXSDDataset> ds(ps::TzelPsXSDDataset::Criar2(nullptr, mapping_, "Config", false));
    ds->LoadFromTx2Content(tx2);
    return ds->AsXML();
  }

  static inline std::string mapping_;
};

// The elements of ListaRps, each up to its closing tag.
std::vector<std::string> rpsElements(const std::string& xml) {
  const std::string open = "<ListaRps>", close = "</ListaRps>", end = "</InfDeclaracaoPrestacaoServico></Rps>";
  std::vector<std::string> out;
  std::size_t at = xml.find(open);
  if (at == std::string::npos) return out;
  at += open.size();
  const std::size_t stop = xml.find(close, at);
  while (at < stop) {
    const std::size_t next = xml.find(end, at);
    if (next == std::string::npos || next > stop) break;
    out.push_back(xml.substr(at, next + end.size() - at));
    at = next + end.size();
  }
  return out;
}

TEST_F(LargeLot, EveryRpsIsWrittenAsALotOfItAloneWritesIt) {
  const std::string xml = xmlOf(tx2Lot(kLot, 0, kLot));
  const std::vector<std::string> rps = rpsElements(xml);
  ASSERT_EQ(rps.size(), static_cast<std::size_t>(kLot));
  for (int i : {0, 1, 2, kLot / 2, kLot / 2 + 1, kLot - 1}) {
    const std::string alone = xmlOf(tx2Lot(kLot, i, i + 1));
    const std::vector<std::string> one = rpsElements(alone);
    ASSERT_EQ(one.size(), 1u) << alone;
    EXPECT_EQ(rps[static_cast<std::size_t>(i)], one[0]) << "RPS " << i;
    // Around the list, the lot of one RPS has what the whole lot has.
    EXPECT_EQ(xml.substr(0, xml.find("<ListaRps>")), alone.substr(0, alone.find("<ListaRps>")));
    EXPECT_EQ(xml.substr(xml.find("</ListaRps>")), alone.substr(alone.find("</ListaRps>")));
  }
}

TEST_F(LargeLot, BytesAreThoseOfTheEarlierWriter) {
  const std::string xml = xmlOf(tx2Lot(kLot, 0, kLot));
  EXPECT_EQ(xml.size(), kLotSize);
  EXPECT_EQ(fnv1a(xml), kLotHash) << std::hex << fnv1a(xml);
}

}  // namespace
}  // namespace quorvix
