// The example scripts shipped with the system compile against declarations
// like the engine's and the converter's.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "test_support.h"

namespace quorvix::script::testing {
namespace {

// The environment variable wins; otherwise the root is cut out of the path this source was
// compiled under.
std::string sourceDir() {
  if (const char* d = std::getenv("QUORVIX_SOURCE_DIR")) return d;
  std::string f = __FILE__;
  // "/src/tests/platform/script/compiler/examples_test.cpp" gives "/src". If the marker is absent,
  // as in a relative path without the leading slash, find returns npos and the whole path comes
  // back; the scripts then aren't found and the test skips.
  return f.substr(0, f.find("/tests/platform/script/compiler/"));
}

// Leaves out untouched when the file can't be opened. Binary mode keeps line breaks as stored.
bool readFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  return true;
}

void declareConverterHost(DeclarationRegistry& reg) {
  reg.declareType("TIFException", "(ErNoError, erCannotImport, erInvalidType, ErInternalError, erInvalidHeader, "
                                  "erInvalidOpcode, erInvalidOpcodeParameter, erNoMainProc, erOutOfGlobalVarsRange, "
                                  "erOutOfProcRange, ErOutOfRange, erOutOfStackRange, ErTypeMismatch, erUnexpectedEof, "
                                  "erVersionError, ErDivideByZero, ErMathError, erCouldNotCallProc, erOutofRecordRange, "
                                  "erOutOfMemory, erException, erNullPointerException, erNullVariantError, "
                                  "erInterfaceNotSupported, erCustomError)");
  reg.declareRoutine("procedure RaiseException(Ex: TIFException; Param: string)");
  reg.declareRoutine("function Trim(S: AnyString): AnyString");
  reg.declareRoutine("function UpperCase(S: AnyString): AnyString");
  reg.declareRoutine("function Pos(SubStr, S: AnyString): LongInt");
  reg.declareRoutine("function IntToStr(I: Int64): string");
  reg.declareRoutine("function StrToFloat(S: string): Extended");
  reg.declareRoutine("function FormatFloat(const Format: string; Value: Extended): string");
  reg.declareRoutine("function StringOfChar(C: Char; I: LongInt): string");
  reg.declareVariable("Input", "string");
  reg.declareVariable("Output", "string");
  reg.declareRoutine("procedure Progress(const aProgressMessage: string);");
}

TEST(Examples, ShippedScriptsCompile) {
  const std::string dir = sourceDir() + "/examples/scripts/";
  for (const char* name : {"carrega_rps.txt", "gera_lote.txt"}) {
    std::string text;
    // GTEST_SKIP returns from the whole test, so one absent script also skips those after it.
    if (!readFile(dir + name, text)) GTEST_SKIP() << "examples not found in " << dir;
    // A new registry per script keeps declarations made for one from reaching the next.
    DeclarationRegistry reg;
    declareConverterHost(reg);
    CompilerSettings s;
    // The including file's name is ignored, so nested includes are also looked up directly in dir.
    s.includeHandler = [&dir](const std::string&, std::string& file, std::string& out) {
      return readFile(dir + file, out);
    };
    CompileResult r = compileProgram(text, s, reg);
    EXPECT_TRUE(r.success()) << name << "\n" << joinLongForms(r.diagnostics) << r.preprocessorError;
    // Hints and other lesser kinds are allowed; this names each error separately.
    for (const auto& d : r.diagnostics) EXPECT_NE(d.kind, DiagnosticKind::Error) << d.longForm();
  }
}

}  // namespace
}  // namespace quorvix::script::testing
