#include "script_api/uPSI_zelUtils.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/script/imports/objects.h"
#include "platform/script/library/events.h"
#include "platform/script/library/object_handles.h"
#include "utils/zelUtils.h"
#include "xml/zelXMLUtils.h"

namespace quorvix {

using script::bindMember;
using script::Created;
using script::PropertyAccess;

namespace {

struct Member {
  const char* text;  // a method, or "name|type|ro" / "name|type|rw" for a property
};

struct ClassDecl {
  const char* name;
  const char* parent;
  std::vector<const char*> members;
};

const std::vector<ClassDecl> kClasses = {
    {"TzelCertString", "TStringlist", {"OnSetText|TOnSetTextEvent|rw"}},
    {"TWideString", "TOBJECT", {"Constructor Create( const WS : Widestring)", "Content|Widestring|ro"}},
    {"TzelStringStream",
     "TStringStream",
     {"Constructor Create;", "Function Count : Integer", "Procedure Add( const aString : String)",
      "Procedure LoadFromFile( const FileName : string)", "Items|string Integer|ro"}},
    {"TzelStringList", "TStringlist", {}},
    {"TzelInfFile",
     "TOBJECT",
     {"Function GetDescription : String", "Function GetVersion : String", "Function GetInternalName : String",
      "Function GetLegalCopyright : String", "Function GetOriginalFileName : String",
      "Function GetProductName : String", "Function GetProductVersion : String", "Function GetComments : String",
      "Function GetCompanyName : String", "Arquivo|String|rw"}},
    {"TzelStringParse",
     "TOBJECT",
     {"Function GetItem( aPosicao : Integer) : String", "Constructor Create", "Delimiter|String|rw", "Text|string|rw",
      "Count|Integer|ro"}},
    // A method name resolves to its last declaration, so the object forms
    // "Procedure escape( _o : TObject);" and "Procedure unescape( _o : TObject);"
    // would never be called: they are left out (the binding check would find
    // them bound to the string forms).
    {"TzelEscUn", "TOBJECT", {"Procedure escape( var _o : String);", "Procedure unescape( var _o : String);"}},
    {"TBOMPreamble", "TOBJECT", {"Function GetUTF8 : TBytes"}},
    {"TzelCriptografia",
     "TOBJECT",
     {"Function Encrypt( const aValue : string) : string", "Function Decrypt( const aValue : string) : string"}},
};

script::ObjectHandles& handles() { return script::ObjectHandles::Instance(); }

}  // namespace

void TPSImport_zelUtils::Declare(script::DeclarationRegistry& d) {
  d.declareType("TBytes", "array of byte");
  d.declareType("TOnSetTextEvent", "Procedure ( const aText : String)");
  for (const ClassDecl& c : kClasses) {
    script::ClassInfo* cls = d.declareClass(c.name, c.parent);
    for (std::string_view m : c.members) {
      std::size_t bar = m.find('|');
      if (bar == std::string_view::npos) {
        d.declareMethod(cls, m);
        continue;
      }
      std::size_t bar2 = m.find('|', bar + 1);
      d.declareProperty(cls, m.substr(0, bar), m.substr(bar + 1, bar2 - bar - 1),
                        m.substr(bar2 + 1) == "ro" ? PropertyAccess::ReadOnly : PropertyAccess::ReadWrite);
    }
  }
  d.declareRoutine("Function ValidarEsquemaXML( const aXML, aURI : string; aFileNameXSD : String) : String;");
  d.declareRoutine("Function IsValidSignature( aXML : string) : boolean");
}

void TPSImport_zelUtils::Bind(script::RoutineRegistry& R) {
  using SV = std::string_view;
  for (const ClassDecl& c : kClasses) handles().RegisterClass(c.name, c.parent);

  using Cert = TzelCertString;
  bindMember(R, "TzelCertString.Create", [] { return Created<Cert>(new Cert); });
  bindMember(R, "TzelCertString.OnSetText:get", [](Cert* l) { return l->OnSetText(); });
  bindMember(R, "TzelCertString.OnSetText:set", [](Cert* l, TOnSetTextEvent e) { l->SetOnSetText(std::move(e)); });

  bindMember(R, "TWideString.Create",
             [](std::u16string_view ws) { return Created<TWideString>(new TWideString(std::u16string(ws))); });
  bindMember(R, "TWideString.Content:get", [](TWideString* w) { return w->Content(); });

  using Stream = TzelStringStream;
  bindMember(R, "TzelStringStream.Create", [] { return Created<Stream>(new Stream); });
  bindMember(R, "TzelStringStream.Count", [](Stream* s) { return static_cast<std::int32_t>(s->Count()); });
  bindMember(R, "TzelStringStream.Add", [](Stream* s, SV text) { s->Add(text); });
  bindMember(R, "TzelStringStream.LoadFromFile", [](Stream* s, SV file) { s->LoadFromFile(file); });
  bindMember(R, "TzelStringStream.Items:get", [](Stream* s, std::int32_t i) { return s->Items(i); });

  bindMember(R, "TzelStringList.Create", [] { return Created<TzelStringList>(new TzelStringList); });

  using Inf = TzelInfFile;
  bindMember(R, "TzelInfFile.Create", [] { return Created<Inf>(new Inf); });
  bindMember(R, "TzelInfFile.GetDescription", [](Inf* f) { return f->GetDescription(); });
  bindMember(R, "TzelInfFile.GetVersion", [](Inf* f) { return f->GetVersion(); });
  bindMember(R, "TzelInfFile.GetInternalName", [](Inf* f) { return f->GetInternalName(); });
  bindMember(R, "TzelInfFile.GetLegalCopyright", [](Inf* f) { return f->GetLegalCopyright(); });
  bindMember(R, "TzelInfFile.GetOriginalFileName", [](Inf* f) { return f->GetOriginalFileName(); });
  bindMember(R, "TzelInfFile.GetProductName", [](Inf* f) { return f->GetProductName(); });
  bindMember(R, "TzelInfFile.GetProductVersion", [](Inf* f) { return f->GetProductVersion(); });
  bindMember(R, "TzelInfFile.GetComments", [](Inf* f) { return f->GetComments(); });
  bindMember(R, "TzelInfFile.GetCompanyName", [](Inf* f) { return f->GetCompanyName(); });
  bindMember(R, "TzelInfFile.Arquivo:get", [](Inf* f) { return f->Arquivo(); });
  bindMember(R, "TzelInfFile.Arquivo:set", [](Inf* f, SV v) { f->SetArquivo(v); });

  using Parse = TzelStringParse;
  bindMember(R, "TzelStringParse.GetItem", [](Parse* p, std::int32_t i) { return p->GetItem(i); });
  bindMember(R, "TzelStringParse.Create", [] { return Created<Parse>(new Parse); });
  bindMember(R, "TzelStringParse.Delimiter:get", [](Parse* p) { return p->Delimiter(); });
  bindMember(R, "TzelStringParse.Delimiter:set", [](Parse* p, SV v) { p->SetDelimiter(v); });
  bindMember(R, "TzelStringParse.Text:get", [](Parse* p) { return p->Text(); });
  bindMember(R, "TzelStringParse.Text:set", [](Parse* p, SV v) { p->SetText(v); });
  bindMember(R, "TzelStringParse.Count:get", [](Parse* p) { return static_cast<std::int32_t>(p->Count()); });

  bindMember(R, "TzelEscUn.Create", [] { return Created<TzelEscUn>(new TzelEscUn); });
  bindMember(R, "TzelEscUn.escape", [](TzelEscUn* e, std::string& text) { e->escape(text); });
  bindMember(R, "TzelEscUn.unescape", [](TzelEscUn* e, std::string& text) { e->unescape(text); });

  bindMember(R, "TBOMPreamble.Create", [] { return Created<TBOMPreamble>(new TBOMPreamble); });
  bindMember(R, "TBOMPreamble.GetUTF8", [](TBOMPreamble*) { return TBOMPreamble::GetUTF8(); });

  bindMember(R, "TzelCriptografia.Create", [] { return Created<TzelCriptografia>(new TzelCriptografia); });
  bindMember(R, "TzelCriptografia.Encrypt", [](TzelCriptografia*, SV v) { return TzelCriptografia::Encrypt(v); });
  bindMember(R, "TzelCriptografia.Decrypt", [](TzelCriptografia*, SV v) { return TzelCriptografia::Decrypt(v); });

  bindMember(R, "ValidarEsquemaXML", [](SV xml, SV uri, SV xsd) {
    return ValidarEsquemaXML(std::string(xml), std::string(uri), std::string(xsd));
  });
  bindMember(R, "IsValidSignature", [](SV xml) { return IsValidSignature(std::string(xml)); });
}

}  // namespace quorvix
