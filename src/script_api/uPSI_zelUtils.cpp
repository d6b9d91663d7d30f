/*
 * Gives scripts a set of utility classes and two free XML routines. The class names, parents and
 * members sit in kClasses, which Declare turns into compiler declarations and from which Bind
 * registers the class names with the object handles. The callable bodies are separate: Bind lists
 * them one by one, matched to the declarations by name. A new member therefore needs an entry in
 * kClasses and a binding, while a new class also needs a Create binding.
 */
#include "script_api/uPSI_zelUtils.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/script/library/object_handles.h"
#include "platform/script/library/events.h"
#include "platform/script/library/object_handles.h"
#include "utils/zelUtils.h"
#include "xml/zelXMLUtils.h"

namespace quorvix {

using script::bindNative;
using script::Created;
using script::PropertyAccess;

namespace {

struct Member {
  const char* text;  // a method, or "name|type|ro" / "name|type|rw" for a property
};

// One script class: its name, the parent whose members it inherits, and its own members as text. A
// member without '|' is a method declaration; one with two bars is a property given as name, type
// and access.
struct ClassDecl {
  const char* name;
  const char* parent;
  std::vector<const char*> members;
};

// Some classes list no constructor here, yet Bind supplies a Create for each of the nine. In an
// indexed property the type part holds the result type and then the index type: "string Integer"
// for Items means an Integer index giving a string.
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
    // Overloads: the object forms are imported as "escape(TObject)" and
    // "unescape(TObject)", the string forms under the plain names.
    {"TzelEscUn",
     "TOBJECT",
     {"Procedure escape( _o : TObject);", "Procedure escape( var _o : String);", "Procedure unescape( _o : TObject);",
      "Procedure unescape( var _o : String);"}},
    {"TBOMPreamble", "TOBJECT", {"Function GetUTF8 : TBytes"}},
    {"TzelCriptografia",
     "TOBJECT",
     {"Function Encrypt( const aValue : string) : string", "Function Decrypt( const aValue : string) : string"}},
};

script::ObjectHandles& handles() { return script::ObjectHandles::Instance(); }

}  // namespace

// The two named types come before the classes because members refer to them: TBytes is the result
// of GetUTF8 and TOnSetTextEvent the type of OnSetText.
void TPSImport_zelUtils::Declare(script::DeclarationRegistry& d) {
  d.declareType("TBytes", "array of byte");
  d.declareType("TOnSetTextEvent", "Procedure ( const aText : String)");
  for (const ClassDecl& c : kClasses) {
    script::ClassInfo* cls = d.declareClass(c.name, c.parent);
    // Members are declared in list order, which matters for TzelEscUn: the String form of each
    // name follows the TObject form and so is the one that scripts reach.
    for (std::string_view m : c.members) {
      std::size_t bar = m.find('|');
      if (bar == std::string_view::npos) {
        d.declareMethod(cls, m);
        continue;
      }
      // For "Count|Integer|ro" bar is 5 and bar2 is 13, so the name is the first 5 characters, the
      // type is the 13 - 5 - 1 = 7 characters from position 6, and the access is what follows
      // position 13.
      std::size_t bar2 = m.find('|', bar + 1);
      // A last part other than exactly "ro" makes the property writable, so the access must be
      // spelled with care.
      d.declareProperty(cls, m.substr(0, bar), m.substr(bar + 1, bar2 - bar - 1),
                        m.substr(bar2 + 1) == "ro" ? PropertyAccess::ReadOnly : PropertyAccess::ReadWrite);
    }
  }
  d.declareRoutine("Function ValidarEsquemaXML( const aXML, aURI : string; aFileNameXSD : String) : String;");
  d.declareRoutine("Function IsValidSignature( aXML : string) : boolean");
}

// Property accessors are bound under the property name plus ":get" or ":set"; a property marked ro
// in kClasses gets no ":set".
void TPSImport_zelUtils::Bind(script::RoutineRegistry& R) {
  using SV = std::string_view;
  // Runs over the same list as Declare, so a class name and its parent cannot differ between
  // compiling and running.
  for (const ClassDecl& c : kClasses) handles().RegisterClass(c.name, c.parent);

  using Cert = TzelCertString;
  bindNative(R, "TzelCertString.Create", [] { return Created<Cert>(new Cert); });
  bindNative(R, "TzelCertString.OnSetText:get", [](Cert* l) { return l->OnSetText(); });
  // The handler arrives by value, so it can be moved into the list without another copy.
  bindNative(R, "TzelCertString.OnSetText:set", [](Cert* l, TOnSetTextEvent e) { l->SetOnSetText(std::move(e)); });

  // The view is copied into a u16string of its own, which the new object can keep after the call's
  // argument is gone.
  bindNative(R, "TWideString.Create",
             [](std::u16string_view ws) { return Created<TWideString>(new TWideString(std::u16string(ws))); });
  bindNative(R, "TWideString.Content:get", [](TWideString* w) { return w->Content(); });

  using Stream = TzelStringStream;
  bindNative(R, "TzelStringStream.Create", [] { return Created<Stream>(new Stream); });
  // Cast to 32 bits, the width used for Integer in these bindings.
  bindNative(R, "TzelStringStream.Count", [](Stream* s) { return static_cast<std::int32_t>(s->Count()); });
  bindNative(R, "TzelStringStream.Add", [](Stream* s, SV text) { s->Add(text); });
  bindNative(R, "TzelStringStream.LoadFromFile", [](Stream* s, SV file) { s->LoadFromFile(file); });
  // The index is passed on unchanged; what happens outside the range is decided by Items itself.
  bindNative(R, "TzelStringStream.Items:get", [](Stream* s, std::int32_t i) { return s->Items(i); });

  // The one binding of this class: it declares no members of its own and otherwise relies on those
  // of its parent, TStringlist.
  bindNative(R, "TzelStringList.Create", [] { return Created<TzelStringList>(new TzelStringList); });

  using Inf = TzelInfFile;
  // The getters below take no arguments; Arquivo is the one property of this class that a script
  // can set.
  bindNative(R, "TzelInfFile.Create", [] { return Created<Inf>(new Inf); });
  bindNative(R, "TzelInfFile.GetDescription", [](Inf* f) { return f->GetDescription(); });
  bindNative(R, "TzelInfFile.GetVersion", [](Inf* f) { return f->GetVersion(); });
  bindNative(R, "TzelInfFile.GetInternalName", [](Inf* f) { return f->GetInternalName(); });
  bindNative(R, "TzelInfFile.GetLegalCopyright", [](Inf* f) { return f->GetLegalCopyright(); });
  bindNative(R, "TzelInfFile.GetOriginalFileName", [](Inf* f) { return f->GetOriginalFileName(); });
  bindNative(R, "TzelInfFile.GetProductName", [](Inf* f) { return f->GetProductName(); });
  bindNative(R, "TzelInfFile.GetProductVersion", [](Inf* f) { return f->GetProductVersion(); });
  bindNative(R, "TzelInfFile.GetComments", [](Inf* f) { return f->GetComments(); });
  bindNative(R, "TzelInfFile.GetCompanyName", [](Inf* f) { return f->GetCompanyName(); });
  bindNative(R, "TzelInfFile.Arquivo:get", [](Inf* f) { return f->Arquivo(); });
  bindNative(R, "TzelInfFile.Arquivo:set", [](Inf* f, SV v) { f->SetArquivo(v); });

  using Parse = TzelStringParse;
  bindNative(R, "TzelStringParse.GetItem", [](Parse* p, std::int32_t i) { return p->GetItem(i); });
  bindNative(R, "TzelStringParse.Create", [] { return Created<Parse>(new Parse); });
  bindNative(R, "TzelStringParse.Delimiter:get", [](Parse* p) { return p->Delimiter(); });
  bindNative(R, "TzelStringParse.Delimiter:set", [](Parse* p, SV v) { p->SetDelimiter(v); });
  bindNative(R, "TzelStringParse.Text:get", [](Parse* p) { return p->Text(); });
  bindNative(R, "TzelStringParse.Text:set", [](Parse* p, SV v) { p->SetText(v); });
  bindNative(R, "TzelStringParse.Count:get", [](Parse* p) { return static_cast<std::int32_t>(p->Count()); });

  bindNative(R, "TzelEscUn.Create", [] { return Created<TzelEscUn>(new TzelEscUn); });
  // The var parameter arrives as a reference to a std::string, so the text is changed in place and
  // the script's variable shows the result.
  bindNative(R, "TzelEscUn.escape", [](TzelEscUn* e, std::string& text) { e->escape(text); });
  bindNative(R, "TzelEscUn.unescape", [](TzelEscUn* e, std::string& text) { e->unescape(text); });
  // The "(TObject)" suffix keeps this entry apart from the String form, which holds the plain
  // name. A nil object is passed on as a null pointer.
  bindNative(R, "TzelEscUn.escape(TObject)", [](TzelEscUn* e, script::Nullable<TObject> o) { e->escape(o.get()); });
  bindNative(R, "TzelEscUn.unescape(TObject)",
             [](TzelEscUn* e, script::Nullable<TObject> o) { e->unescape(o.get()); });

  bindNative(R, "TBOMPreamble.Create", [] { return Created<TBOMPreamble>(new TBOMPreamble); });
  // GetUTF8 is static, but a script calls it on an object, so the lambda still takes the instance
  // and leaves it unnamed.
  bindNative(R, "TBOMPreamble.GetUTF8", [](TBOMPreamble*) { return TBOMPreamble::GetUTF8(); });

  bindNative(R, "TzelCriptografia.Create", [] { return Created<TzelCriptografia>(new TzelCriptografia); });
  // Static as well: the instance parameter is there for the call's shape, and the result depends
  // on no state of that object.
  bindNative(R, "TzelCriptografia.Encrypt", [](TzelCriptografia*, SV v) { return TzelCriptografia::Encrypt(v); });
  bindNative(R, "TzelCriptografia.Decrypt", [](TzelCriptografia*, SV v) { return TzelCriptografia::Decrypt(v); });

  // A free routine, so there is no instance parameter. The arguments are copied to std::string in
  // the declared order: XML, URI, then the schema file name.
  bindNative(R, "ValidarEsquemaXML", [](SV xml, SV uri, SV xsd) {
    return ValidarEsquemaXML(std::string(xml), std::string(uri), std::string(xsd));
  });
  bindNative(R, "IsValidSignature", [](SV xml) { return IsValidSignature(std::string(xml)); });
}

}  // namespace quorvix
