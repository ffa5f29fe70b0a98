// What the editor's source files share: the open document behind a PdfEditor and the small PDF
// objects they build. Internal to plrin/pdf.
#pragma once

// The qpdf headers are used without the old PointerHolder type.
#define POINTERHOLDER_TRANSITION 4

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "plrin/pdf/pdf_editor.h"
#include "plrin/pdf/pdf_signing.h"

namespace plr::in::pdf {

using QOH = QPDFObjectHandle;

// A password held for the document's life, wiped when it goes.
struct Secret {
  std::string value;
  ~Secret() { Wipe(value); }
};

// The open document.
struct PdfEditor::Impl {
  std::shared_ptr<QPDF> qpdf;
  // Documents whose pages were copied in: their data is read when this document is written.
  std::vector<std::shared_ptr<QPDF>> sources;
  std::string minVersion;
  bool removeNamedDests = false;
  bool objectStreams = false;
  int encryptKind = kNoEncryption;
  int permissions = 0;
  Secret ownerPassword;
  Secret userPassword;
  // A pending signature: key material until the document is written.
  std::optional<signing::SigningKey> signingKey;
  QOH sigDict;
  int resourceCounter = 0;

  void DropSignature() {
    signingKey.reset();
    sigDict = QOH();
  }
};

namespace objects {

// A number as PDF content writes it: at most 3 decimals, no trailing zeros, "0" for minus zero.
std::string Num(double v);
// 0x00BBGGRR as three PDF colour components.
std::array<double, 3> Rgb(int colour);
QOH ColourArray(int colour);
// Text for a standard font's WinAnsi encoding: UTF-8 decoded; characters outside Latin-1 become
// '?'; the PDF string delimiters are escaped.
std::string PdfLiteral(const std::string& utf8);
// The standard font of a watermark's font name: "1".."13" for the numbered fonts, any other
// number for Arial; names of the common families map to their standard font.
std::string StandardFont(const std::string& name);
// A destination on `page` by fit type (1 XYZ, 2 Fit, 3 FitH, ... 8 FitBV).
QOH Destination(QOH page, int fitType, double left, double top, double right, double bottom, double zoom);

}  // namespace objects
}  // namespace plr::in::pdf
