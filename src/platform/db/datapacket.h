#pragma once
// The XML data packet of a client dataset:
//
//   <?xml version="1.0" standalone="yes"?>
//   <DATAPACKET Version="2.0">
//     <METADATA>
//       <FIELDS>
//         <FIELD attrname="ID" fieldtype="i4" required="true"/>
//         <FIELD attrname="NAME" fieldtype="string" WIDTH="20"/>
//       </FIELDS>
//       <PARAMS ORIGEM="lote 12"/>
//     </METADATA>
//     <ROWDATA>
//       <ROW ID="1" NAME="Jos&#233;"/>
//       <ROW RowState="4" ID="2"/>
//     </ROWDATA>
//   </DATAPACKET>
//
// A null value is an absent attribute. Numbers use '.', booleans TRUE/FALSE,
// dates YYYYMMDD, times HH:MM:SSmmm, date-times YYYYMMDDTHH:MM:SSmmm, blobs
// (and memos, bytes) base64. The plain form escapes every character beyond
// ASCII as a character reference; the UTF-8 form writes them as UTF-8.
// RowState marks rows of the change log (RowState values below). The
// attributes of PARAMS are the dataset's optional parameters, as text.
//
// Reading is done by libxml2 directly (the XML layer of the system sits
// above the dataset): no network, no DTD or entity is loaded, and a packet
// with a document type declaration is refused.

#include <string>
#include <string_view>
#include <vector>

#include "platform/db/fields.h"
#include "platform/db/record.h"

namespace quorvix::dbimpl {

// The bits of a ROW's RowState attribute.
enum PacketRowState : int {
  kRowPlain = 0,
  kRowOriginal = 1,  // the values before a modification (followed by the modified row)
  kRowDeleted = 2,
  kRowInserted = 4,
  kRowModified = 8,
};

struct PacketField {
  std::string name;
  TFieldType type = ftUnknown;
  int size = 0;
  int precision = 0;
  bool required = false;
};

struct PacketRow {
  RowPtr row;  // cells in the order of the fields
  int state = kRowPlain;
};

// An optional parameter: its name and its value as text.
struct PacketParam {
  std::string name;
  std::string value;
};

struct Packet {
  std::vector<PacketField> fields;
  std::vector<PacketParam> params;
  std::vector<PacketRow> rows;
};

// A row to write: its cells at slots[i] for field i.
struct PacketOutRow {
  const Row* row;
  int state;
};

// "Field type %s cannot be stored in a data packet" for a type without
// packet form; a text with a control character other than tab, line feed
// or carriage return cannot be written either, nor a parameter whose name
// is not an XML name.
std::string WritePacket(const std::vector<PacketField>& fields, const std::vector<int>& slots,
                        const std::vector<PacketOutRow>& rows, bool utf8,
                        const std::vector<PacketParam>& params = {});

// Raises EDatabaseError "Invalid data packet: <reason>" for a document that
// is not a well-formed packet or holds a value its field cannot take.
Packet ReadPacket(std::string_view bytes);

}  // namespace quorvix::dbimpl
