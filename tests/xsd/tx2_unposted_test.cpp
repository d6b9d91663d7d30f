// A row inserted by TX2 that gets neither a value nor its post: writing it
// would drop it and every row attached to it, so the writer refuses.

#include <gtest/gtest.h>

#include <string>

#include "engine_support.h"

namespace quorvix {
namespace {

using xsdtest::loteDataset;
using xsdtest::raised;

std::string notPosted(const std::string& table) {
  return "A linha inclu\xED" "da na tabela \"" + table +
         "\" n\xE3o recebeu valor nem foi gravada (post): seria descartada com as linhas ligadas a ela.";
}

struct UnpostedCase {
  const char* name;
  std::string tx2;
  std::string error;    // "" when the document is written
  std::string written;  // a part of the written document
};

class Tx2Unposted : public ::testing::TestWithParam<UnpostedCase> {};

TEST_P(Tx2Unposted, Write) {
  const UnpostedCase& c = GetParam();
  auto ds = loteDataset();
  ds->LoadFromTx2Content(c.tx2);
  std::string xml;
  EXPECT_EQ(raised([&] { xml = ds->AsXML(); }), c.error);
  if (c.error.empty()) {
    EXPECT_NE(xml.find(c.written), std::string::npos) << xml;
  }
}

const std::string kTwoRps = "INCLUIRRPS\nNumRps=1\nSALVARRPS\nINCLUIRRPS\nNumRps=2\nSALVARRPS\n";

INSTANTIATE_TEST_SUITE_P(
    Rows, Tx2Unposted,
    ::testing::Values(
        UnpostedCase{"EmptyMainRowWithoutPost", "INCLUIRLOTE\n" + kTwoRps, notPosted("Lote"), ""},
        UnpostedCase{"EmptyMainRowPosted", "INCLUIRLOTE\n" + kTwoRps + "SALVARLOTE\n", "",
                     "<Num>1</Num></Rps></Inf></Rps><Rps><Inf><Rps><Num>2</Num>"},
        UnpostedCase{"MainRowWithValueWithoutPost", "INCLUIRLOTE\nNumeroLote=9\n" + kTwoRps, "",
                     "<Numero>9</Numero>"},
        UnpostedCase{"EmptyChildRowOverItems",
                     "INCLUIRLOTE\nNumeroLote=9\nINCLUIRRPS\nINCLUIRITEM\nCodigo=A1\nSALVARITEM\n",
                     notPosted("Rps"), ""},
        // Nothing hangs below an item: an empty one is dropped without loss.
        UnpostedCase{"EmptyLeafRow", "INCLUIRLOTE\nNumeroLote=9\nINCLUIRRPS\nNumRps=1\nINCLUIRITEM\n", "",
                     "<Num>1</Num>"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvix
